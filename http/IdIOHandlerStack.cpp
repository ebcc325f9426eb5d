/*
 * Supplies the TCP socket as the IO handler's source. Open resets the base state, keeps one
 * TIdSocketHandle across opens (created once, otherwise its old socket closed) and connects only
 * when Host and Port are set. ConnectClient runs a fixed order: allocate, optional address reuse,
 * bind, no-delay, then resolve and connect, with the bind events fired around the first steps. The
 * source hooks forward to the binding and report failures as the stack's last socket error code.
 */
#include "IdIOHandlerStack.h"

#include "IdException.h"
#include "base/Format.h"

TIdIOHandlerStack::TIdIOHandlerStack()
{
    // Holds the process-wide stack while this handler lives; the destructor frees the binding
    // before releasing it, so the socket closes while the stack still exists.
    TIdStack::IncUsage();
}

TIdIOHandlerStack::~TIdIOHandlerStack()
{
    FBinding.reset();
    TIdStack::DecUsage();
}

void TIdIOHandlerStack::Open()
{
    TIdIOHandler::Open();
    if (!FBinding) FBinding = std::make_unique<TIdSocketHandle>();
    else FBinding->CloseSocket();
    // Without a host or a port the handler is open but has no socket, so SourceIsAvailable answers
    // false.
    if (!Host.empty() && Port != 0) ConnectClient();
}

void TIdIOHandlerStack::ConnectClient()
{
    TIdSocketHandle& b = *FBinding;
    if (OnBeforeBind) OnBeforeBind(this);
    b.IPVersion = IPVersion;
    b.AllocateSocket();
    if (OnSocketAllocated) OnSocketAllocated(this);
    b.IP = BoundIP;
    b.Port = BoundPort;
    // Only rsTrue sets the option; rsOSDependent and rsFalse leave the system default. It must
    // come before Bind to affect the bind.
    if (ReuseSocket == TIdReuseSocket::rsTrue) b.SetReuseAddress(true);
    b.Bind();
    if (!UseNagle) b.SetNoDelay(true);
    if (OnAfterBind) OnAfterBind(this);

    TIdStack& stack = TIdStack::Instance();
    std::string address;
    // Literals skip the resolving status; for IPv6 an empty canonical form means the host is a
    // name to look up.
    if (IPVersion == TIdIPVersion::Id_IPv4) {
        if (TIdStack::IsIPv4Literal(Host)) {
            address = Host;
        } else {
            DoStatus(TIdStatus::hsResolving, Format("Resolving hostname %s.", Host.c_str()));
            address = stack.ResolveHost(Host, IPVersion);
        }
    } else {
        address = TIdStack::CanonicalIPv6(Host);
        if (address.empty()) {
            DoStatus(TIdStatus::hsResolving, Format("Resolving hostname %s.", Host.c_str()));
            address = stack.ResolveHost(Host, IPVersion);
        }
    }
    b.PeerIP = address;
    b.PeerPort = Port;
    DoStatus(TIdStatus::hsConnecting, Format("Connecting to %s.", address.c_str()));
    // A ConnectTimeout of 0 or less blocks until the system finishes the connect.
    if (ConnectTimeout > 0) ConnectWithTimeout(ConnectTimeout);
    else b.Connect();
}

// A connect bounded in time (the socket layer makes it non-blocking for the connect alone).
void TIdIOHandlerStack::ConnectWithTimeout(int timeoutMs)
{
    const int code = FBinding->ConnectWithin(timeoutMs);
    // -1 means the time ran out: the handler is closed before raising so it is not left open on an
    // unconnected socket; any other non-zero code becomes a socket error.
    if (code == -1) {
        Close();
        throw EIdConnectTimeout("Connect timed out.");
    }
    if (code != 0) TIdStack::RaiseSocketError(code);
}

bool TIdIOHandlerStack::SourceIsAvailable()
{
    return FBinding && FBinding->HandleAllocated();
}

bool TIdIOHandlerStack::SourceReadable(int timeoutMs)
{
    return FBinding->Readable(timeoutMs);
}

long TIdIOHandlerStack::ReadDataFromSource(void* buffer, std::size_t length, int* error)
{
    long n = FBinding->Receive(buffer, length);
    if (n < 0) *error = TIdStack::LastSocketError();
    return n;
}

long TIdIOHandlerStack::WriteDataToTarget(const void* buffer, std::size_t length, int* error)
{
    long n = FBinding->Send(buffer, length);
    if (n < 0) *error = TIdStack::LastSocketError();
    return n;
}

void TIdIOHandlerStack::CloseSource()
{
    // Guarded because Close can run before any Open created the binding.
    if (FBinding) FBinding->CloseSocket();
}
