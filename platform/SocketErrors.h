#pragma once
// The error numbers our messages show are those of Windows Sockets, whatever the system. On
// Windows they are native (WSAGetLastError, getaddrinfo); elsewhere POSIX errno values and
// getaddrinfo results are mapped here, once, for the socket layer (Socket.h).
#ifndef _WIN32

// errno of a failed socket call -> Windows Sockets code (10000 + ...). Unknown values map to
// 10000 + errno so that they stay visible and distinct.
int WsaErrorFromErrno(int errnoValue);

// Non-zero getaddrinfo result (EAI_*) -> Windows Sockets code: a name that does not exist 11001
// (WSAHOST_NOT_FOUND), a temporary failure 11002 (WSATRY_AGAIN), the rest 11003 (WSANO_RECOVERY),
// except EAI_SYSTEM, which maps the errno it leaves behind.
int WsaErrorFromGai(int gaiResult, int errnoValue);

#endif
