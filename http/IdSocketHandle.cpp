/*
 * Wraps one platform socket handle and turns its failures into Windows Sockets codes through
 * TIdStack. The expected order is AllocateSocket, an optional Bind and the socket options, Connect
 * or ConnectWithin, then Receive and Send, and finally CloseSocket, which the destructor also
 * runs. The handle is assigned and cleared only under FLock.
 */
#include "IdSocketHandle.h"

#include "IdException.h"
#include "platform/Socket.h"

namespace {
TSocketFamily FamilyOf(TIdIPVersion version)
{
    return version == TIdIPVersion::Id_IPv4 ? TSocketFamily::IPv4 : TSocketFamily::IPv6;
}
}  // namespace

TIdSocketHandle::~TIdSocketHandle()
{
    CloseSocket();
}

void TIdSocketHandle::AllocateSocket()
{
    // Closing first means a repeated allocation never leaves the earlier handle open.
    CloseSocket();
    const TSocketHandle s = SocketOpen(FamilyOf(IPVersion));
    // On failure FHandle stays kNoSocket, since the close above already cleared it.
    if (s == kNoSocket) TIdStack::RaiseSocketError(TIdStack::LastSocketError());
    std::lock_guard<std::mutex> lock(FLock);
    FHandle = s;
}

void TIdSocketHandle::Bind()
{
    // With neither a local address nor a local port the system picks both at connect, which
    // also lets it pick the port per destination.
    if (IP.empty() && Port == 0) return;
    std::uint32_t v4 = 0;
    std::string v6;
    // An empty IP counts as numeric ("any"), so a port-only bind passes; a non-empty IP must parse
    // for the family, as names are not resolved here, and otherwise 10049 ("Cannot assign
    // requested address.") is raised.
    const bool numeric = IP.empty() || (IPVersion == TIdIPVersion::Id_IPv4 ? SocketParseIPv4(IP, v4) : SocketParseIPv6(IP, v6));
    if (!numeric) TIdStack::RaiseSocketError(10049);  // not an address of the family
    // Every bind failure becomes this one exception, whatever the system's reason.
    if (SocketBind(FHandle, FamilyOf(IPVersion), IP, Port) != 0) throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
}

void TIdSocketHandle::Connect()
{
    const int code = SocketConnect(FHandle, FamilyOf(IPVersion), PeerIP, PeerPort);
    if (code != 0) TIdStack::RaiseSocketError(code);
}

int TIdSocketHandle::ConnectWithin(int timeoutMs)
{
    return SocketConnectWithin(FHandle, FamilyOf(IPVersion), PeerIP, PeerPort, timeoutMs);
}

void TIdSocketHandle::SetNoDelay(bool on)
{
    const int code = SocketSetOption(FHandle, TSocketOption::NoDelay, on);
    if (code != 0) TIdStack::RaiseSocketError(code);
}

void TIdSocketHandle::SetReuseAddress(bool on)
{
    const int code = SocketSetOption(FHandle, TSocketOption::ReuseAddress, on);
    if (code != 0) TIdStack::RaiseSocketError(code);
}

bool TIdSocketHandle::Readable(int timeoutMs)
{
    const int rc = SocketWaitReadable(FHandle, timeoutMs);
    // A negative result raises; 0 (the wait ran out) returns false.
    if (rc < 0) TIdStack::RaiseSocketError(TIdStack::LastSocketError());
    return rc > 0;
}

long TIdSocketHandle::Receive(void* buffer, std::size_t length)
{
    return SocketReceive(FHandle, buffer, length);
}

long TIdSocketHandle::Send(const void* buffer, std::size_t length)
{
    return SocketSend(FHandle, buffer, length);
}

void TIdSocketHandle::CloseSocket()
{
    std::lock_guard<std::mutex> lock(FLock);
    // Returns at once when nothing is allocated, so repeated calls and the destructor are
    // harmless.
    if (FHandle == kNoSocket) return;
    // Shutting down the send side before closing lets the peer see an orderly end of the stream.
    SocketShutdown(FHandle, TSocketShutdown::Send);
    SocketClose(FHandle);
    FHandle = kNoSocket;
}
