#include "Socket.h"

// Numeric addresses read and written the same way on both systems.
#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h:
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

bool SocketParseIPv4(const std::string& text, std::uint32_t& networkOrder)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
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
    inet_ntop(AF_INET6, &a, out, sizeof out);
    canonical = out;
    return true;
}
