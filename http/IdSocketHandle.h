#pragma once
// One TCP socket of the transport (the "binding"): allocation, optional local bind, connect,
// receive, send and close, all over POSIX sockets. Failures come back as Windows Sockets codes
// through TIdStack; nothing here buffers.
#include <cstdint>
#include <mutex>
#include <string>

#include "IdStack.h"

class TIdSocketHandle {
public:
    TIdSocketHandle() = default;
    ~TIdSocketHandle();
    TIdSocketHandle(const TIdSocketHandle&) = delete;
    TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

    // Closes any earlier socket, then creates a stream socket of the IPVersion family.
    void AllocateSocket();
    // Binds to IP/Port when either is set (an empty IP is "any", port 0 lets the system choose).
    // A failure raises EIdCouldNotBindSocket.
    void Bind();
    // Connects to PeerIP:PeerPort, blocking until the system completes or refuses it.
    void Connect();
    void SetNoDelay(bool on);
    void SetReuseAddress(bool on);

    // Waits up to timeoutMs (negative: no limit) for the socket to become readable.
    bool Readable(int timeoutMs);
    // One receive: > 0 bytes, 0 at the peer's orderly close, -1 with errno set on failure.
    long Receive(void* buffer, std::size_t length);
    // One send: bytes sent, or -1 with errno set. Never raises SIGPIPE.
    long Send(const void* buffer, std::size_t length);
    // Shuts the socket down for sending and closes it.
    void CloseSocket();

    bool HandleAllocated() const { return FHandle >= 0; }
    int Handle() const { return FHandle; }

    TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;
    std::string IP;            // local address; empty: any
    std::uint16_t Port = 0;    // local port; 0: chosen by the system
    std::string PeerIP;
    std::uint16_t PeerPort = 0;

private:
    int FHandle = -1;
    std::mutex FLock;  // orders CloseSocket against the end of a connect
};
