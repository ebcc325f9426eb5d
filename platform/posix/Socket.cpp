/*
 * Wraps POSIX stream sockets behind a Winsock-style interface, with handles that are the plain
 * descriptors cast to TSocketHandle. Every failing call stores a Winsock-numbered code, converted
 * by WsaErrorFromErrno or WsaErrorFromGai, in a per-thread slot that SocketLastError reads back.
 * Depending on the call it then returns that code, -1, 0 or kNoSocket. Calls to connect, accept,
 * poll, recv and send are started again when a signal interrupts them. SocketConnectWithin builds
 * on SocketConnect by switching the socket to non-blocking mode around it, and SocketLookup fills
 * an address string with the inet_ntop text of a host's first result.
 */
#include "Socket.h"
#include "SocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "SocketErrors.h"

namespace {

// Thread-local, so each thread reads back the code of its own last failure and not that of another
// thread.
thread_local int GLastError = 0;

// Records the code for SocketLastError and hands it back, so a failing path can write return
// Fail(x) in one step.
int Fail(int code)
{
    GLastError = code;
    return code;
}

int FailFromErrno() { return Fail(WsaErrorFromErrno(errno)); }

// Any family other than IPv4 maps to AF_INET6.
int FamilyOf(TSocketFamily family) { return family == TSocketFamily::IPv4 ? AF_INET : AF_INET6; }

int SetIntOption(TSocketHandle socket, int level, int name, int value)
{
    if (::setsockopt(static_cast<int>(socket), level, name, &value, sizeof value) != 0) return FailFromErrno();
    return 0;
}

}  // namespace

int SocketLastError() { return GLastError; }

// SOCK_CLOEXEC keeps the descriptor out of programs started by exec; on failure the code is
// recorded and kNoSocket returned.
TSocketHandle SocketOpen(TSocketFamily family)
{
    const int fd = ::socket(FamilyOf(family), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailFromErrno();
        return kNoSocket;
    }
    return fd;
}

void SocketClose(TSocketHandle socket)
{
    if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

// Send maps to SHUT_WR, Receive to SHUT_RD and any other value to both directions; the result of
// shutdown is not checked.
void SocketShutdown(TSocketHandle socket, TSocketShutdown how)
{
    if (socket == kNoSocket) return;
    ::shutdown(static_cast<int>(socket), how == TSocketShutdown::Send ? SHUT_WR : how == TSocketShutdown::Receive ? SHUT_RD : SHUT_RDWR);
}

int SocketBind(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port)
{
    sockaddr_storage addr;
    const socklen_t length = MakeSocketAddress(addr, family, ip, port);
    // MakeSocketAddress gives length 0 when it can't build an address from ip; that is reported as
    // 10049, the code WsaErrorFromErrno gives for EADDRNOTAVAIL.
    if (length == 0) return Fail(10049);
    if (::bind(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&addr), length) != 0) return FailFromErrno();
    return 0;
}

int SocketConnect(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port)
{
    sockaddr_storage addr;
    const socklen_t length = MakeSocketAddress(addr, family, ip, port);
    if (length == 0) return Fail(10049);
    int rc;
    do {
        rc = ::connect(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&addr), length);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : FailFromErrno();
}

// Returns 0 on success, the recorded code on failure, or -1 when timeoutMs ran out, which records
// no code.
int SocketConnectWithin(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port, int timeoutMs)
{
    // Non-blocking for the connect alone; the outcome is read from SO_ERROR once writable.
    const int fd = static_cast<int>(socket);
    // The prior flags are kept so that every path below puts the socket back in its earlier
    // blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int code = SocketConnect(socket, family, ip, port);
    // 10036 is what WsaErrorFromErrno gives for EINPROGRESS, a non-blocking connect still under
    // way; any other result, 0 included, is returned as it is.
    if (code == 10036) {  // in progress
        pollfd p{fd, POLLOUT, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            code = -1;
        } else if (rc < 0) {
            code = FailFromErrno();
        } else {
            // Writability only says the attempt ended; SO_ERROR tells whether it succeeded, e.g.
            // ECONNREFUSED there becomes 10061.
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            code = soError == 0 ? 0 : Fail(WsaErrorFromErrno(soError));
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return code;
}

int SocketListen(TSocketHandle socket, int backlog)
{
    return ::listen(static_cast<int>(socket), backlog) == 0 ? 0 : FailFromErrno();
}

// The peer address isn't asked for, and the accepted descriptor also gets SOCK_CLOEXEC.
TSocketHandle SocketAccept(TSocketHandle listener)
{
    int fd;
    do {
        fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailFromErrno();
        return kNoSocket;
    }
    return fd;
}

// Returns 0 when getsockname fails or the family is neither IPv4 nor IPv6, and records a code only
// in the first case; ntohs turns the port from network order.
std::uint16_t SocketLocalPort(TSocketHandle socket)
{
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        FailFromErrno();
        return 0;
    }
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

int SocketSetOption(TSocketHandle socket, TSocketOption option, bool on)
{
    switch (option) {
    case TSocketOption::NoDelay: return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
    case TSocketOption::KeepAlive: return SetIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
    case TSocketOption::ReuseAddress: return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
    // Linger on with a zero time-out makes close discard unsent data and reset the connection; off
    // puts back the normal close.
    case TSocketOption::ResetOnClose: {
        const linger l{on ? 1 : 0, 0};
        if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return FailFromErrno();
        return 0;
    }
    }
    // Reached only for a value outside the named options; 10042 is WsaErrorFromErrno's code for
    // ENOPROTOOPT.
    return Fail(10042);
}

// Zero or negative milliseconds leave tv at zero, which SO_RCVTIMEO takes as no time-out; 2500 ms
// becomes 2 s and 500000 µs.
int SocketSetReceiveTimeout(TSocketHandle socket, std::int64_t milliseconds)
{
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = (milliseconds % 1000) * 1000;
    }
    if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return FailFromErrno();
    return 0;
}

// Returns 1 when poll reports the socket ready (data, end of stream or an error condition), 0 on
// time-out, and -1 with a recorded code on failure; a negative timeoutMs waits without limit.
int SocketWaitReadable(TSocketHandle socket, int timeoutMs)
{
    // poll, not select: a descriptor above FD_SETSIZE must not overrun an fd_set.
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        if (errno != EINTR) {
            FailFromErrno();
            return -1;
        }
    }
}

// Returns the byte count, 0 when the peer has closed, or -1 with a recorded code.
long SocketReceive(TSocketHandle socket, void* buffer, std::size_t length)
{
    ssize_t n;
    do {
        n = ::recv(static_cast<int>(socket), buffer, length, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // The receive time-out shows as EAGAIN here; Windows reports it as the time-out it is.
        Fail(errno == EAGAIN || errno == EWOULDBLOCK ? 10060 : WsaErrorFromErrno(errno));
        return -1;
    }
    return static_cast<long>(n);
}

// MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE, so it fails with EPIPE, which
// maps to 10058; the count may be less than length.
long SocketSend(TSocketHandle socket, const void* buffer, std::size_t length)
{
    ssize_t n;
    do {
        n = ::send(static_cast<int>(socket), buffer, length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        FailFromErrno();
        return -1;
    }
    return static_cast<long>(n);
}

int SocketLookup(const std::string& host, TSocketFamily family, std::string& address)
{
    address.clear();
    addrinfo hints{};
    hints.ai_family = FamilyOf(family);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // Cleared so that an EAI_SYSTEM result is mapped from the errno that getaddrinfo left, not
    // from an earlier one.
    errno = 0;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        if (result != nullptr) ::freeaddrinfo(result);
        // Success with no result, or a mapping that yields 0, is reported as 11001,
        // WsaErrorFromGai's host-not-found code.
        const int code = rc == 0 ? 11001 : WsaErrorFromGai(rc, errno);
        return Fail(code == 0 ? 11001 : code);
    }
    // INET6_ADDRSTRLEN holds the longest text of either family.
    char text[INET6_ADDRSTRLEN] = {};
    if (result->ai_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr, text, sizeof text);
    ::freeaddrinfo(result);
    address = text;
    return 0;
}
