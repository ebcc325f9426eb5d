#pragma once
// The one small layer over the system's TCP sockets that the database transport (db/) and the
// HTTP transport (http/) share: Winsock 2 on Windows, BSD sockets elsewhere. Blocking sockets only.
// Failures are reported as Windows Sockets codes on both systems (WSAGetLastError on Windows,
// errno mapped once in posix/SocketErrors.cpp elsewhere), so messages read the same everywhere.
#include <cstddef>
#include <cstdint>
#include <string>

enum class TSocketFamily { IPv4, IPv6 };

using TSocketHandle = std::intptr_t;  // a SOCKET on Windows, a descriptor elsewhere
inline constexpr TSocketHandle kNoSocket = -1;

// Windows Sockets code of the last failed call of this thread (0 when none).
int SocketLastError();

// A TCP socket of the family that child processes do not inherit; kNoSocket on failure.
TSocketHandle SocketOpen(TSocketFamily family);
void SocketClose(TSocketHandle socket);  // kNoSocket is ignored

enum class TSocketShutdown { Send, Receive, Both };
void SocketShutdown(TSocketHandle socket, TSocketShutdown how);  // failure ignored (peer gone)

// `ip` is a numeric address of the family; an empty one is the wildcard address. 0, or a Windows
// Sockets code (10049 for a text that is no address of the family).
int SocketBind(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port);
int SocketConnect(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port);
// A connect that gives up after timeoutMs: 0 when connected, -1 when the time ran out (the socket
// is then unusable), else a Windows Sockets code. The socket is blocking again afterwards.
int SocketConnectWithin(TSocketHandle socket, TSocketFamily family, const std::string& ip, std::uint16_t port, int timeoutMs);
int SocketListen(TSocketHandle socket, int backlog);
// The next connection of a listening socket (not inherited either); kNoSocket on failure.
TSocketHandle SocketAccept(TSocketHandle listener);
// The local port the socket is bound to; 0 on failure.
std::uint16_t SocketLocalPort(TSocketHandle socket);

// ResetOnClose: closing sends a reset at once instead of an orderly end (SO_LINGER 0 s).
enum class TSocketOption { NoDelay, KeepAlive, ReuseAddress, ResetOnClose };
int SocketSetOption(TSocketHandle socket, TSocketOption option, bool on);  // 0 or a code
// Receives that wait longer fail with 10060 (WSAETIMEDOUT); 0 means no limit.
int SocketSetReceiveTimeout(TSocketHandle socket, int milliseconds);

// 1 when data (or the peer's close, or an error) is waiting, 0 when the time ran out, -1 on
// failure (SocketLastError). A negative time-out waits without limit.
int SocketWaitReadable(TSocketHandle socket, int timeoutMs);

// Bytes moved; 0 from SocketReceive means the peer closed; -1 on failure (SocketLastError;
// a receive time-out is 10060). Interrupted calls are repeated; a send never raises a signal.
long SocketReceive(TSocketHandle socket, void* buffer, std::size_t length);
long SocketSend(TSocketHandle socket, const void* buffer, std::size_t length);

// Looks the host name up for the family; 0 and the first address as numeric text, or a Windows
// Sockets code: 11001 (no such host), 11002 (try again), 11003 (no recovery), ...
int SocketLookup(const std::string& host, TSocketFamily family, std::string& address);

// Numeric addresses. ParseIPv4 gives the address in network byte order; ParseIPv6 its canonical
// text (RFC 5952). False for a text that is no such address.
bool SocketParseIPv4(const std::string& text, std::uint32_t& networkOrder);
std::string SocketIPv4Text(std::uint32_t networkOrder);
bool SocketParseIPv6(const std::string& text, std::string& canonical);
