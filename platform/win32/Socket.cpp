/*
 * Wraps Winsock behind an opaque TSocketHandle for TCP streams. Each call casts the handle back
 * with S and, on failure, returns a Windows Sockets error code that is also left as the thread's
 * last error, which SocketLastError reads. Winsock is started lazily, only from SocketOpen and
 * SocketLookup, so the other calls expect a socket from SocketOpen or SocketAccept. Each socket
 * created or accepted has its inherit flag cleared. Addresses come from MakeSocketAddress, whose
 * zero length marks an ip unusable for the family.
 */
#include "Socket.h"
#include "SocketAddress.h"

#include <winsock2.h>
// After winsock2.h:
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Winsock is started once, on first use, and left to the process's end (the system cleans up).
void EnsureStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Records code as the last error and returns it, so a caller fails and reports in one return.
int Fail(int code)
{
    ::WSASetLastError(code);
    return code;
}

int FailFromLast() { return ::WSAGetLastError(); }

SOCKET S(TSocketHandle socket) { return static_cast<SOCKET>(socket); }

int FamilyOf(TSocketFamily family) { return family == TSocketFamily::IPv4 ? AF_INET : AF_INET6; }

int SetBoolOption(TSocketHandle socket, int level, int name, bool on)
{
    const BOOL value = on ? TRUE : FALSE;
    if (::setsockopt(S(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) != 0) return FailFromLast();
    return 0;
}

// Clears the inherit flag so processes started with handle inheritance do not hold the socket
// open; INVALID_SOCKET maps to kNoSocket.
TSocketHandle NotInherited(SOCKET s)
{
    if (s == INVALID_SOCKET) return kNoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<TSocketHandle>(s);
}

}  // namespace

int SocketLastError() { return ::WSAGetLastError(); }

TSocketHandle SocketOpen(TSocketFamily family)
{
    EnsureStarted();
    return NotInherited(::socket(FamilyOf(family), SOCK_STREAM, IPPROTO_TCP));
}

void SocketClose(TSocketHandle socket)
{
    if (socket != kNoSocket) ::closesocket(S(socket));
}

void SocketShutdown(TSocketHandle socket, TSocketShutdown how)
{
    if (socket == kNoSocket) return;
    ::shutdown(S(socket), how == TSocketShutdown::Send ? SD_SEND : how == TSocketShutdown::Receive ? SD_RECEIVE : SD_BOTH);
}

int SocketBind(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port)
{
    sockaddr_storage addr;
    const int length = MakeSocketAddress(addr, family, ip, port);
    // An ip that does not parse for the family gives length 0 and is reported as WSAEADDRNOTAVAIL.
    if (length == 0) return Fail(WSAEADDRNOTAVAIL);
    if (::bind(S(socket), reinterpret_cast<sockaddr*>(&addr), length) != 0) return FailFromLast();
    return 0;
}

int SocketConnect(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port)
{
    sockaddr_storage addr;
    const int length = MakeSocketAddress(addr, family, ip, port);
    if (length == 0) return Fail(WSAEADDRNOTAVAIL);
    if (::connect(S(socket), reinterpret_cast<sockaddr*>(&addr), length) != 0) return FailFromLast();
    return 0;
}

int SocketConnectWithin(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port, int timeoutMs)
{
    // Non-blocking for the connect alone; a refused connect shows in the exception set, its
    // reason in SO_ERROR.
    u_long on = 1;
    ::ioctlsocket(S(socket), FIONBIO, &on);
    // A connect that completes at once returns 0 and skips the wait; any error other than
    // WSAEWOULDBLOCK is returned as is.
    int code = SocketConnect(socket, family, ip, port);
    if (code == WSAEWOULDBLOCK) {
        fd_set write, failed;
        FD_ZERO(&write);
        FD_ZERO(&failed);
        FD_SET(S(socket), &write);
        FD_SET(S(socket), &failed);
        // timeoutMs 1500 gives 1 s and 500000 µs.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const int rc = ::select(0, nullptr, &write, &failed, &tv);
        // rc 0 is the time-out: -1, which is no Winsock code and leaves the last error alone.
        if (rc == 0) {
            code = -1;
        } else if (rc == SOCKET_ERROR) {
            code = FailFromLast();
        } else {
            int soError = 0;
            int len = sizeof soError;
            ::getsockopt(S(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
            // A socket in the failure set, or with a nonzero SO_ERROR, counts as failed; with
            // SO_ERROR 0 the reason given is WSAECONNREFUSED.
            code = soError == 0 && !FD_ISSET(S(socket), &failed) ? 0 : Fail(soError == 0 ? WSAECONNREFUSED : soError);
        }
    }
    // Back to blocking mode whatever the outcome, time-out included.
    u_long off = 0;
    ::ioctlsocket(S(socket), FIONBIO, &off);
    // Set again after ioctlsocket so the last error matches the returned code.
    if (code != 0 && code != -1) ::WSASetLastError(code);
    return code;
}

int SocketListen(TSocketHandle socket, int backlog)
{
    return ::listen(S(socket), backlog) == 0 ? 0 : FailFromLast();
}

TSocketHandle SocketAccept(TSocketHandle listener)
{
    return NotInherited(::accept(S(listener), nullptr, nullptr));
}

std::uint16_t SocketLocalPort(TSocketHandle socket)
{
    sockaddr_storage addr{};
    int length = sizeof addr;
    // 0 means getsockname failed or the family is neither IPv4 nor IPv6; after a bind to port 0
    // this reads the port the system picked.
    if (::getsockname(S(socket), reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

int SocketSetOption(TSocketHandle socket, TSocketOption option, bool on)
{
    switch (option) {
    case TSocketOption::NoDelay: return SetBoolOption(socket, IPPROTO_TCP, TCP_NODELAY, on);
    case TSocketOption::KeepAlive: return SetBoolOption(socket, SOL_SOCKET, SO_KEEPALIVE, on);
    case TSocketOption::ReuseAddress: return SetBoolOption(socket, SOL_SOCKET, SO_REUSEADDR, on);
    case TSocketOption::ResetOnClose: {
        // Lingering on with a zero time-out makes closesocket reset the connection and drop unsent
        // data; off gives the normal graceful close.
        const linger l{static_cast<u_short>(on ? 1 : 0), 0};
        if (::setsockopt(S(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) != 0) return FailFromLast();
        return 0;
    }
    }
    return Fail(WSAENOPROTOOPT);
}

int SocketSetReceiveTimeout(TSocketHandle socket, std::int64_t milliseconds)
{
    // Winsock takes whole milliseconds as a DWORD; 0 is no limit there too. A longer time-out
    // than a DWORD holds (about 49 days) is held at the longest one.
    constexpr std::int64_t kLongest = 0xFFFFFFFE;
    // 0 or negative both become 0, no limit; 5000000000 ms becomes 0xFFFFFFFE.
    const DWORD value = milliseconds > 0 ? static_cast<DWORD>(std::min(milliseconds, kLongest)) : 0;
    if (::setsockopt(S(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof value) != 0)
        return FailFromLast();
    return 0;
}

int SocketWaitReadable(TSocketHandle socket, int timeoutMs)
{
    // A Windows fd_set is a counted list of handles, so select has no descriptor-number limit.
    fd_set read;
    FD_ZERO(&read);
    FD_SET(S(socket), &read);
    timeval tv{};
    // A negative timeoutMs passes no timeval, so select waits without end; 0 polls once.
    if (timeoutMs >= 0) {
        tv.tv_sec = timeoutMs / 1000;
        tv.tv_usec = (timeoutMs % 1000) * 1000;
    }
    const int rc = ::select(0, &read, nullptr, nullptr, timeoutMs < 0 ? nullptr : &tv);
    if (rc == SOCKET_ERROR) return -1;
    // 1 when readable (data, end of stream or a pending accept), 0 on time-out, -1 on a select
    // error.
    return rc > 0 ? 1 : 0;
}

long SocketReceive(TSocketHandle socket, void* buffer, std::size_t length)
{
    // One call moves at most 0x40000000 bytes so the length fits an int; the caller loops for the
    // rest, and 0 is the peer's orderly close.
    const int chunk = length > 0x40000000u ? 0x40000000 : static_cast<int>(length);
    const int n = ::recv(S(socket), static_cast<char*>(buffer), chunk, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long SocketSend(TSocketHandle socket, const void* buffer, std::size_t length)
{
    // Same cap; send may move fewer bytes than asked, which the return reports.
    const int chunk = length > 0x40000000u ? 0x40000000 : static_cast<int>(length);
    const int n = ::send(S(socket), static_cast<const char*>(buffer), chunk, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int SocketLookup(const std::string& host, TSocketFamily family, std::string& address)
{
    EnsureStarted();
    address.clear();
    addrinfo hints{};
    hints.ai_family = FamilyOf(family);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // getaddrinfo answers with Windows Sockets codes itself (EAI_NONAME is WSAHOST_NOT_FOUND).
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        if (result != nullptr) ::freeaddrinfo(result);
        // A zero rc with no result still reports WSAHOST_NOT_FOUND; otherwise getaddrinfo's own
        // code is kept.
        return Fail(rc == 0 ? WSAHOST_NOT_FOUND : rc);
    }
    // Only the first address is used; text starts zero-filled, so a failed inet_ntop leaves
    // address empty.
    char text[INET6_ADDRSTRLEN] = {};
    if (result->ai_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr, text, sizeof text);
    ::freeaddrinfo(result);
    address = text;
    return 0;
}
