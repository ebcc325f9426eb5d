/*
 * Builds system socket addresses from numeric text and a port for either family, and converts
 * numeric addresses between text and binary with inet_pton and inet_ntop.
 */
#include "SocketAddress.h"

// Numeric addresses read and written the same way on both systems.
#include <cstring>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

int MakeSocketAddress(sockaddr_storage& addr, TSocketFamily family, const std::string& ip, std::uint16_t port)
{
    // Zeroing first matters because an all-zero address is the any-address that an empty ip leaves
    // behind.
    std::memset(&addr, 0, sizeof addr);
    if (family == TSocketFamily::IPv4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        // The length is 0 only when inet_pton rejects a non-empty text; an empty ip always
        // succeeds.
        return ip.empty() || inet_pton(AF_INET, ip.c_str(), &a->sin_addr) == 1 ? int(sizeof(sockaddr_in)) : 0;
    }
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    return ip.empty() || inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr) == 1 ? int(sizeof(sockaddr_in6)) : 0;
}

bool SocketParseIPv4(const std::string& text, std::uint32_t& networkOrder)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    // s_addr is already in network byte order, so no conversion is needed.
    networkOrder = a.s_addr;
    return true;
}

std::string SocketIPv4Text(std::uint32_t networkOrder)
{
    in_addr a{};
    a.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool SocketParseIPv6(const std::string& text, std::string& canonical)
{
    in6_addr a{};
    if (inet_pton(AF_INET6, text.c_str(), &a) != 1) return false;
    char out[INET6_ADDRSTRLEN] = {};
    // Printing the parsed address gives the canonical text, e.g. 0:0:0:0:0:0:0:1 becomes ::1.
    inet_ntop(AF_INET6, &a, out, sizeof out);
    canonical = out;
    return true;
}
