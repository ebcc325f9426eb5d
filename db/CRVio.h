#pragma once
// Byte transport under the MySQL packet layer: an abstract stream with a read-ahead buffer
// (TCRVio) and its TCP form (CRVioTcp.h).
#include "base/Exception.h"

#include <cstdint>
#include <memory>
#include <string>

// A transport failure below the protocol: the code says which step failed (2003 connect, 2005
// socket or address, 2006 select), the text of the socket error stays in TCRVio::FLastError.
class SocketException : public Exception {
public:
    explicit SocketException(int errorCode) : Exception(""), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    const char* ClassName() const noexcept override { return "SocketException"; }

private:
    int FErrorCode;
};

// The operating system refused a socket setting.
TAV_DECLARE_EXCEPTION(EOSError, Exception);

class TCRVio {
public:
    static constexpr int ReadAheadSize = 16384;  // one refill of the read-ahead buffer
    static constexpr int SmallReadLimit = 2048;  // requests below this go through the read-ahead

    TCRVio() = default;
    virtual ~TCRVio() = default;
    TCRVio(const TCRVio&) = delete;
    TCRVio& operator=(const TCRVio&) = delete;

    virtual int GetTimeout() const = 0;
    virtual void SetTimeout(int seconds) = 0;
    virtual void Connect();
    virtual void Close() = 0;
    // One socket call each; 0 when nothing moved (closed, time-out or error: FLastError says which).
    virtual int ReadNoWait(std::uint8_t* buffer, int offset, int count) = 0;
    virtual int WriteNoWait(const std::uint8_t* buffer, int offset, int count) = 0;
    // Read serves the read-ahead first and returns fewer bytes than asked only when the peer
    // stopped delivering; Write returns fewer only after three failed sends.
    virtual int Read(std::uint8_t* buffer, int offset, int count);
    virtual int Write(const std::uint8_t* buffer, int offset, int count);
    // Waits until data can be read; seconds < 0 waits without limit.
    virtual bool WaitForData(int seconds) = 0;

    std::string FLastError;  // text of the last socket failure, "" when none

protected:
    // Pause after a socket call that moved nothing, so that a failing peer is not polled hot.
    // In-memory transports (tests, fuzzing) set it to 0.
    int FIdlePauseMs = 10;
    std::unique_ptr<std::uint8_t[]> FBuffer;  // read-ahead, allocated at Connect
    std::int32_t FBufferLen = 0;              // bytes held in FBuffer
    std::int32_t FBufferPos = 0;              // next unread byte in FBuffer
};

// "Socket error on %s. WSAGetLastError return %d($%X)" for an operation name and a Windows
// Sockets code.
std::string SocketErrorText(const char* operation, int wsaCode);
