#pragma once
// One TCP socket of the transport (the "binding"): allocation, optional local bind, connect,
// receive, send and close, over the platform's socket layer. Failures come back as Windows
// Sockets codes through TIdStack; nothing here buffers.
#include <cstdint>
#include <mutex>
#include <string>

#include "IdStack.h"
#include "platform/Socket.h"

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
    // Connects within timeoutMs: 0 when connected, -1 when the time ran out, else a Windows
    // Sockets code (nothing is raised).
    int ConnectWithin(int timeoutMs);
    void SetNoDelay(bool on);
    void SetReuseAddress(bool on);

    // Waits up to timeoutMs (negative: no limit) for the socket to become readable.
    bool Readable(int timeoutMs);
    // One receive: > 0 bytes, 0 at the peer's orderly close, -1 on failure (code in
    // TIdStack::LastSocketError).
    long Receive(void* buffer, std::size_t length);
    // One send: bytes sent, or -1 on failure. Never raises SIGPIPE.
    long Send(const void* buffer, std::size_t length);
    // Shuts the socket down for sending and closes it.
    void CloseSocket();

    bool HandleAllocated() const { return FHandle != kNoSocket; }
    TSocketHandle Handle() const { return FHandle; }

    TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;
    std::string IP;            // local address; empty: any
    std::uint16_t Port = 0;    // local port; 0: chosen by the system
    std::string PeerIP;
    std::uint16_t PeerPort = 0;

private:
    TSocketHandle FHandle = kNoSocket;
    std::mutex FLock;  // orders CloseSocket against the end of a connect
};
