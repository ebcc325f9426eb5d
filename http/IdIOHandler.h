#pragma once
// Transport base: the input buffer and everything that reads from it (lines, exact counts,
// streams, discards), write buffering, and the peer-close bookkeeping. Subclasses supply the
// source itself (TIdIOHandlerStack: a TCP socket).
//
// Every byte taken out of the input buffer towards a reader is reported as read progress
// (DoWork(wmRead, n)); clearing the buffer is not. Bytes taken while no BeginWork is open (a
// response head) therefore reach no event, while a chunked body's size lines, which are taken
// inside the body's BeginWork, do.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IdBuffer.h"
#include "IdComponent.h"

class TStream;

enum class TIdMaxLineAction { maException, maSplit };

// Time-out values in milliseconds. IdTimeoutDefault means "the transport's ReadTimeout"; a
// ReadTimeout of IdTimeoutDefault, IdTimeoutInfinite or 0 means no limit.
constexpr int IdTimeoutDefault = -1;
constexpr int IdTimeoutInfinite = -2;

// Something fed from the input buffer in order, such as a response parser (FeedInput).
class TIdInputConsumer {
public:
    virtual ~TIdInputConsumer() = default;
    // Bytes to gather before the next offer (1: any); 0 when nothing more is wanted.
    virtual std::size_t Wanted() = 0;
    // Takes a prefix of the offered bytes and returns its length; 0 asks for more bytes behind
    // the same ones.
    virtual std::size_t Consume(const std::uint8_t* data, std::size_t n) = 0;
    // The peer closed and every buffered byte was offered: finish or raise.
    virtual void EndOfInput() = 0;
};

// An announced length (Content-Length, a count) is not a promise of disk space: a stream is
// grown ahead of its writes by at most this much beyond the bytes written, never to the whole
// announced size at once.
constexpr std::int64_t IdReserveStep = 16 * 1024 * 1024;
// Before n bytes are written at position at: when they pass the room reserved so far (reserved,
// an offset), grows stream to at most IdReserveStep beyond at (n when larger), never beyond end,
// and keeps the position.
void IdReserveAhead(TStream& stream, std::int64_t at, std::int64_t n, std::int64_t end, std::int64_t& reserved);

class TIdIOHandler : public TIdComponent {
public:
    ~TIdIOHandler() override;

    // Resets the flags, empties both buffers and marks the handler open.
    virtual void Open();
    // Closes the source, clears Opened and drops the write buffer. The input buffer keeps its
    // bytes until the next Open or an explicit clear.
    virtual void Close();
    // Takes in whatever is pending without waiting, then answers whether the source is up, or
    // unread bytes are still buffered.
    virtual bool Connected();

    bool Opened() const { return FOpened; }
    bool ClosedGracefully() const { return FClosedGracefully; }
    bool ReadLnTimedOut() const { return FReadLnTimedOut; }
    TIdBuffer& InputBuffer() { return FInputBuffer; }
    bool InputBufferIsEmpty() const { return FInputBuffer.Empty(); }

    // One receive into the input buffer (the only way bytes enter it). Returns the byte count,
    // 0 when the source is gone, -1 on a time-out without raiseOnTimeout.
    int ReadFromSource(bool raiseIfDisconnected, int timeout, bool raiseOnTimeout);
    // Waits up to timeout ms for data when nothing is buffered; true when bytes are buffered.
    bool CheckForDataOnSource(int timeout);
    // When the peer has closed: closes the source (status "Disconnected."); raises
    // EIdConnClosedGracefully when asked and the input buffer is empty or ignored.
    void CheckForDisconnect(bool raiseExceptionIfDisconnected = true, bool ignoreBuffer = false);

    // A line ended by LF (a CR before it dropped), decoded as 7-bit ASCII. With an explicit
    // timeout a time-out returns "" and sets ReadLnTimedOut. maxLineLength 0 means MaxLineLength.
    std::string ReadLn(int timeout = IdTimeoutDefault, int maxLineLength = 0);
    // Exactly n bytes (EIdConnClosedGracefully when the peer closes first).
    std::vector<std::uint8_t> ReadBytes(std::size_t n);
    // Moves byteCount bytes (or, with a negative count or readUntilDisconnect, everything until
    // the peer closes) into stream; a null stream discards them. See the .cpp for the rules.
    void ReadStream(TStream* stream, std::int64_t byteCount = -1, bool readUntilDisconnect = false);
    void Discard(std::int64_t byteCount) { ReadStream(nullptr, byteCount, false); }
    // Offers the input buffer to consumer, receiving more (default time-out, raising on it)
    // whenever it wants more than is buffered or took none of what it was offered, until it
    // wants nothing. Taken bytes leave the buffer as read progress.
    void FeedInput(TIdInputConsumer& consumer);
    void DiscardAll() { ReadStream(nullptr, -1, true); }

    // Text goes out as 7-bit ASCII: every character outside it becomes '?'.
    void Write(const std::string& text);
    void WriteLn(const std::string& text);
    void WriteBytes(const void* data, std::size_t n);
    void WriteBufferOpen();
    void WriteBufferClose();   // sends the buffered bytes in one piece and ends buffering
    void WriteBufferCancel();  // drops the buffered bytes and ends buffering
    bool WriteBufferingActive() const { return FWriteBuffer != nullptr; }

    std::string Host;
    std::uint16_t Port = 0;
    int ConnectTimeout = 0;
    int ReadTimeout = IdTimeoutDefault;
    int RecvBufferSize = 32768;
    int SendBufferSize = 32768;
    int MaxLineLength = 16384;
    TIdMaxLineAction MaxLineAction = TIdMaxLineAction::maException;
    // Low-speed limit: fewer than LowSpeedLimit bytes per second received over a whole period of
    // LowSpeedTime seconds raises the socket error for a time-out (10060). It bounds every wait
    // for data, also one without a read time-out. 0 in either switches it off.
    int LowSpeedLimit = 0;
    int LowSpeedTime = 0;
    // Starts a new low-speed period now (at the start of each request).
    void RestartLowSpeedPeriod();

    // Encodes UTF-8 text as 7-bit ASCII: one '?' per character outside it (two for characters
    // beyond the 16-bit range, as their UTF-16 form takes two units), one per invalid byte.
    static std::string EncodeAscii(const std::string& text);
    // Decodes bytes as 7-bit ASCII: bytes above 0x7F become '?'.
    static std::string DecodeAscii(const std::uint8_t* data, std::size_t n);

protected:
    // The source under the buffer.
    virtual bool SourceIsAvailable() = 0;
    // Waits up to timeoutMs (negative: no limit) for data; false on a time-out.
    virtual bool SourceReadable(int timeoutMs) = 0;
    // One receive: > 0 bytes, 0 at an orderly close, -1 on failure with *error = Windows Sockets code.
    virtual long ReadDataFromSource(void* buffer, std::size_t length, int* error) = 0;
    // One send: bytes sent, or -1 with *error.
    virtual long WriteDataToTarget(const void* buffer, std::size_t length, int* error) = 0;
    // Closes the source itself.
    virtual void CloseSource() = 0;

    // Sends bytes at once, bypassing the write buffer.
    void WriteDirect(const std::uint8_t* data, std::size_t n);
    // Takes n head bytes out of the input buffer, reporting them as read progress.
    void ExtractInput(void* out, std::size_t n);
    // Waits until the input buffer holds n bytes (EIdConnClosedGracefully when the peer closes first).
    void FillInput(std::size_t n);
    // Ends the low-speed period that is due: raises when too few bytes came in it, else starts
    // the next one.
    void CheckLowSpeed(std::chrono::steady_clock::time_point now);

    bool FOpened = false;
    bool FClosedGracefully = false;
    bool FReadLnTimedOut = false;

private:
    TIdBuffer FInputBuffer;
    std::chrono::steady_clock::time_point FLowSpeedStart = std::chrono::steady_clock::now();
    std::int64_t FLowSpeedBytes = 0;  // received since FLowSpeedStart
    std::unique_ptr<std::vector<std::uint8_t>> FWriteBuffer;
};
