#pragma once
// TCP transport of the MySQL stack over the platform's socket layer: IPv4 stream socket, host-name lookup with a time-out, receive
// time-out as SO_RCVTIMEO, TCP_NODELAY and SO_KEEPALIVE.
#include "db/CRVio.h"
#include "platform/Socket.h"

#include <cstdint>
#include <memory>
#include <string>

class TCRVioTcp : public TCRVio {
public:
    TCRVioTcp(std::string hostname, int port);
    ~TCRVioTcp() override;

    int GetTimeout() const override { return Ftimeout; }
    // Also applied to an open socket as its receive time-out.
    void SetTimeout(int seconds) override;
    // Resolves, connects and sets the socket options. SocketException 2005 when the host cannot
    // be resolved or the socket cannot be made, 2003 when the connect fails; FLastError says why.
    void Connect() override;
    void Close() override;
    int ReadNoWait(std::uint8_t* buffer, int offset, int count) override;
    int WriteNoWait(const std::uint8_t* buffer, int offset, int count) override;
    bool WaitForData(int seconds) override;
    TSocketHandle GetSocket() const { return FSd; }

private:
    void ApplyReceiveTimeout();

    std::string Fhostname;  // 8-bit host name or dotted address
    std::int32_t Fport;
    std::int32_t Ftimeout = 30;  // seconds: name lookup and receive time-out (<= 0: none)
    TSocketHandle FSd = kNoSocket;  // socket, kNoSocket when closed
    std::int32_t ffcntl_mode = 0;
};

// Looks up a host name's IPv4 address on a thread of its own, so that the caller can stop
// waiting after a time-out. An abandoned lookup finishes by itself; its result is dropped.
class THostNameResolver {
public:
    explicit THostNameResolver(TCRVio* vio) : FVio(vio) {}
    // The address in network byte order, or -1 when the name cannot be resolved or the lookup
    // takes longer than timeoutSeconds (< 1: the lookup runs in the calling thread). Sets the
    // transport's FLastError on failure.
    std::int64_t Resolve(const std::string& hostname, int timeoutSeconds);

    TCRVio* FVio;
    std::int64_t FIPAddr = -1;
};
