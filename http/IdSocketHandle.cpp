#include "IdSocketHandle.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "IdException.h"

namespace {
// Fills addr for ip:port of the family; an empty ip is the wildcard address.
socklen_t MakeAddress(sockaddr_storage& addr, TIdIPVersion version, const std::string& ip, std::uint16_t port)
{
    std::memset(&addr, 0, sizeof addr);
    if (version == TIdIPVersion::Id_IPv4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        if (!ip.empty() && inet_pton(AF_INET, ip.c_str(), &a->sin_addr) != 1) TIdStack::RaiseSocketError(10049);
        return sizeof(sockaddr_in);
    }
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    if (!ip.empty() && inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr) != 1) TIdStack::RaiseSocketError(10049);
    return sizeof(sockaddr_in6);
}
}  // namespace

TIdSocketHandle::~TIdSocketHandle()
{
    CloseSocket();
}

void TIdSocketHandle::AllocateSocket()
{
    CloseSocket();
    int family = IPVersion == TIdIPVersion::Id_IPv4 ? AF_INET : AF_INET6;
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) TIdStack::RaiseSocketError(TIdStack::LastSocketError());
    std::lock_guard<std::mutex> lock(FLock);
    FHandle = fd;
}

void TIdSocketHandle::Bind()
{
    // With neither a local address nor a local port the system picks both at connect, which
    // also lets it pick the port per destination.
    if (IP.empty() && Port == 0) return;
    sockaddr_storage addr;
    socklen_t len = MakeAddress(addr, IPVersion, IP, Port);
    if (::bind(FHandle, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
}

void TIdSocketHandle::Connect()
{
    sockaddr_storage addr;
    socklen_t len = MakeAddress(addr, IPVersion, PeerIP, PeerPort);
    int rc;
    do {
        rc = ::connect(FHandle, reinterpret_cast<sockaddr*>(&addr), len);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) TIdStack::RaiseSocketError(TIdStack::LastSocketError());
}

void TIdSocketHandle::SetNoDelay(bool on)
{
    int v = on ? 1 : 0;
    if (::setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0)
        TIdStack::RaiseSocketError(TIdStack::LastSocketError());
}

void TIdSocketHandle::SetReuseAddress(bool on)
{
    int v = on ? 1 : 0;
    if (::setsockopt(FHandle, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) != 0)
        TIdStack::RaiseSocketError(TIdStack::LastSocketError());
}

bool TIdSocketHandle::Readable(int timeoutMs)
{
    // poll, not select: a descriptor above FD_SETSIZE must not overrun an fd_set.
    pollfd p{FHandle, POLLIN, 0};
    while (true) {
        int rc = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) TIdStack::RaiseSocketError(TIdStack::LastSocketError());
    }
}

long TIdSocketHandle::Receive(void* buffer, std::size_t length)
{
    ssize_t n;
    do {
        n = ::recv(FHandle, buffer, length, 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long TIdSocketHandle::Send(const void* buffer, std::size_t length)
{
    ssize_t n;
    do {
        n = ::send(FHandle, buffer, length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void TIdSocketHandle::CloseSocket()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FHandle < 0) return;
    ::shutdown(FHandle, SHUT_WR);
    ::close(FHandle);
    FHandle = -1;
}
