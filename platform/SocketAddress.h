#pragma once
// The system's socket address of a numeric address and a port, built the same way for both
// systems' socket layers (posix/Socket.cpp, win32/Socket.cpp).
#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h:
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

#include <cstdint>
#include <string>

#include "Socket.h"

// Fills addr for ip:port of the family (the any-address when ip is empty) and returns the
// length of the address; 0 when ip is no address of the family.
int MakeSocketAddress(sockaddr_storage& addr, TSocketFamily family, const std::string& ip, std::uint16_t port);
