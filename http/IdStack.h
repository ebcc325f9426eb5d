#pragma once
// The process-wide socket stack: name resolution, the Windows Sockets error texts and the one
// place where a failed socket call becomes an exception. One object exists while at least one
// component that needs sockets exists (a usage count).
#include <string>

enum class TIdIPVersion { Id_IPv4, Id_IPv6 };

class TIdStack {
public:
    // Usage count: the first IncUsage creates the stack, the last DecUsage frees it.
    static void IncUsage();
    static void DecUsage();
    static TIdStack& Instance();  // the stack; created on demand when no component holds it

    // Numeric address of host for the given family. "localhost" (any case) is 127.0.0.1 for IPv4
    // without a lookup; address literals give themselves (IPv6 made canonical); names under the
    // reserved "invalid" top-level domain never resolve and are refused without a query; anything
    // else goes to getaddrinfo. Failures raise EIdSocketError (11001 for a name that does not exist).
    std::string ResolveHost(const std::string& host, TIdIPVersion ipVersion);

    static bool IsIPv4Literal(const std::string& host);
    // Canonical text of an IPv6 literal, or "" when host is not one.
    static std::string CanonicalIPv6(const std::string& host);

    // The fixed text of a Windows Sockets code ("" for codes without one).
    static const char* SocketErrorText(int code);
    // "Socket Error # %d\r\n%s" as EIdSocketError (EIdNotASocket for 10038).
    [[noreturn]] static void RaiseSocketError(int code);
    // The Windows Sockets code of the calling thread's last failed socket call.
    static int LastSocketError();

private:
    TIdStack() = default;
};
