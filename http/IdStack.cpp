/*
 * Keeps one lazily created TIdStack behind GStackLock; IncUsage and DecUsage count its holders,
 * and Instance creates it on demand without counting. ResolveHost tries cheap answers first:
 * "localhost", then address literals, then refusal of empty and reserved names, and only then the
 * platform lookup. Every failure goes through RaiseSocketError, which builds the message from
 * SocketErrorText and picks the exception type.
 */
#include "IdStack.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "IdException.h"
#include "base/Format.h"
#include "base/Text.h"
#include "platform/Socket.h"

namespace {
std::mutex GStackLock;
TIdStack* GStack = nullptr;
// Holders of the stack; GStack may exist with a count of 0 when Instance created it.
int GStackUsage = 0;

// RFC 6761: "invalid" and every name below it must never resolve.
bool IsUnderInvalidDomain(std::string host)
{
    while (!host.empty() && host.back() == '.') host.pop_back();
    // Trailing dots are stripped first, so "a.invalid." matches; the comparison ignores ASCII
    // case, and the leading dot in the suffix keeps "myinvalid" from matching.
    static const char kSuffix[] = ".invalid";
    const std::size_t n = sizeof(kSuffix) - 1;
    if (SameTextAscii(host, "invalid")) return true;
    return host.size() > n && SameTextAscii(std::string_view(host).substr(host.size() - n), kSuffix);
}
}  // namespace

void TIdStack::IncUsage()
{
    std::lock_guard<std::mutex> lock(GStackLock);
    // Creates only on the step from 0 to 1 and only when none exists, so a stack that Instance
    // made earlier is reused.
    if (GStackUsage++ == 0 && GStack == nullptr) GStack = new TIdStack();
}

void TIdStack::DecUsage()
{
    std::lock_guard<std::mutex> lock(GStackLock);
    // The guard keeps the count from going negative on an unmatched DecUsage; the stack is freed
    // on the step from 1 to 0.
    if (GStackUsage > 0 && --GStackUsage == 0) {
        delete GStack;
        GStack = nullptr;
    }
}

TIdStack& TIdStack::Instance()
{
    std::lock_guard<std::mutex> lock(GStackLock);
    // A stack created here is counted by nobody; it is freed only when a later IncUsage and
    // DecUsage pair brings the count back to zero.
    if (GStack == nullptr) GStack = new TIdStack();
    return *GStack;
}

bool TIdStack::IsIPv4Literal(const std::string& host)
{
    // Strict dotted quad: four decimal parts of at most three digits, each 0..255.
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) value = value * 10 + (host[i++] - '0');
        // i == start rejects an empty part, as in "" or "1..2".
        if (i == start || value > 255) return false;
        ++parts;
        if (i == host.size()) return parts == 4;
        // Rejects any character after the fourth part, including a trailing dot.
        if (host[i] != '.' || parts == 4) return false;
        ++i;
    }
}

std::string TIdStack::CanonicalIPv6(const std::string& host)
{
    std::string canonical;
    if (!SocketParseIPv6(host, canonical)) return {};
    return canonical;
}

std::string TIdStack::ResolveHost(const std::string& host, TIdIPVersion ipVersion)
{
    if (ipVersion == TIdIPVersion::Id_IPv4) {
        // "localhost" is short-cut for IPv4 only; for IPv6 it goes to the lookup. Literals are
        // checked again here so that direct callers get the same answer as ConnectClient.
        if (SameTextAscii(host, "localhost")) return "127.0.0.1";
        if (IsIPv4Literal(host)) return host;
    } else {
        std::string literal = CanonicalIPv6(host);
        if (!literal.empty()) return literal;
    }
    // Empty and reserved names are refused with 11001 ("Host not found.") without a query.
    if (host.empty() || IsUnderInvalidDomain(host)) RaiseSocketError(11001);

    std::string address;
    // The family limits the lookup to addresses of the requested version; any non-zero code is
    // raised.
    const int code = SocketLookup(host, ipVersion == TIdIPVersion::Id_IPv4 ? TSocketFamily::IPv4 : TSocketFamily::IPv6, address);
    if (code != 0) RaiseSocketError(code);
    return address;
}

const char* TIdStack::SocketErrorText(int code)
{
    switch (code) {
    case 10004: return "Interrupted system call.";
    case 10009: return "Bad file number.";
    case 10013: return "Access denied.";
    case 10014: return "Buffer fault.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Operation would block.";
    case 10036: return "Operation now in progress.";
    case 10037: return "Operation already in progress.";
    case 10038: return "Socket operation on non-socket.";
    case 10039: return "Destination address required.";
    case 10040: return "Message too long.";
    case 10041: return "Protocol wrong type for socket.";
    case 10042: return "Bad protocol option.";
    case 10043: return "Protocol not supported.";
    case 10044: return "Socket type not supported.";
    case 10045: return "Operation not supported on socket.";
    case 10046: return "Protocol family not supported.";
    case 10047: return "Address family not supported by protocol family.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Net dropped connection or reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10056: return "Socket is already connected.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send or receive after socket is closed.";
    case 10059: return "Too many references, cannot splice.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10062: return "Too many levels of symbolic links.";
    case 10063: return "File name too long.";
    case 10064: return "Host is down.";
    case 10065: return "No route to host.";
    case 10066: return "Directory not empty";
    case 11001: return "Host not found.";
    // With "" the message of an unknown code ends right after the line break.
    default: return "";
    }
}

void TIdStack::RaiseSocketError(int code)
{
    // Example: code 10061 gives "Socket Error # 10061\r\nConnection refused.".
    std::string message = Format("Socket Error # %d\r\n%s", code, SocketErrorText(code));
    // Both paths throw and carry the code; only 10038 gets its own subclass, which can be caught
    // apart from the other socket errors.
    if (code == 10038) throw EIdNotASocket(std::move(message), code);
    throw EIdSocketError(std::move(message), code);
}

int TIdStack::LastSocketError()
{
    return SocketLastError();
}
