#pragma once
// MySQL packet layer: framing with sequence numbers over a TCRVio, 0xFFFFFF continuation in both
// directions, error packets, length-encoded integers, and the zlib-compressed framing.
//
// Packet (every one):                 Compressed packet (after a CLIENT_COMPRESS login):
//   OFFSET SIZE FIELD                   OFFSET SIZE FIELD
//   0      3    payload length          0      3    length of the data that follows
//   3      1    sequence number         3      1    compressed-layer sequence number
//   4      n    payload                 4      3    inflated length, 0 = data not compressed
//                                       7      n    zlib stream, or the packets themselves
// A payload of exactly 0xFFFFFF bytes continues in the next packet; the logical payload ends
// with the first shorter packet (possibly empty).
#include "base/Exception.h"
#include "db/CRVio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Failure inside the protocol layer: a client error (2000..2047, table texts) or a server error
// (its code, and a message that is CR LF followed by the server's text).
class EMySqlException : public Exception {
public:
    // The table text of the code.
    explicit EMySqlException(int errorCode);
    // The table text (not formatted), then CR LF and the detail when it is not empty.
    EMySqlException(int errorCode, const std::string& detail);
    // The table text formatted with the arguments, then CR LF and the detail when not empty.
    template <class... Args>
    static EMySqlException Formatted(int errorCode, const std::string& detail, Args... args);

    int ErrorCode() const { return FErrorCode; }
    const char* ClassName() const noexcept override { return "EMySqlException"; }

private:
    struct TRawMessage {};
    EMySqlException(int errorCode, std::string message, TRawMessage) : Exception(std::move(message)), FErrorCode(errorCode) {}
    static std::string WithDetail(std::string text, const std::string& detail);
    std::int32_t FErrorCode;
};

// The client error format of a code (2000..2047), "" for any other code.
const char* ClientErrorText(int errorCode);
std::string FormatClientError(int errorCode, ...);

template <class... Args>
EMySqlException EMySqlException::Formatted(int errorCode, const std::string& detail, Args... args) {
    return EMySqlException(errorCode, WithDetail(FormatClientError(errorCode, args...), detail), TRawMessage{});
}

// A length prefix that cannot be read (0xFF, or an 8-byte value cut short). Empty message.
TAV_DECLARE_EXCEPTION(EArgumentException, Exception);

// The length-encoded integer, the protocol's one reader of it (packet fields and row values):
//   first byte 0..250   the value itself       0xFC  2 bytes follow (little-endian)
//   0xFB                NULL (-1)              0xFD  3 bytes follow
//   0xFF                argument error         0xFE  8 bytes follow (fewer: argument error)
// Reads at data[pos], never past data[length - 1]; pos moves past the integer only when it was
// read whole. A 2- or 3-byte value cut short is a malformed packet (2027), and so is an 8-byte
// value at or above 2^63: no packet holds a length or a count that large, and as a signed
// number it would pass for NULL or for an empty value.
constexpr std::int64_t LenEncNull = -1;
std::int64_t ReadLenEncInt(const std::uint8_t* data, std::size_t length, std::size_t& pos);

class TMySqlNet {
public:
    static constexpr int HeaderSize = 4;
    static constexpr int CompressHeaderSize = 7;
    static constexpr std::uint32_t MaxPacketPayload = 0xFFFFFF;
    static constexpr std::uint32_t MaxPacketSize = 0x40000000;  // announced to the server, and our limit
    static constexpr int InitialBufferSize = 8192;
    static constexpr std::int64_t NullLength = LenEncNull;  // length-encoded NULL (0xFB)

    TMySqlNet();
    ~TMySqlNet();  // closes (errors ignored)
    TMySqlNet(const TMySqlNet&) = delete;
    TMySqlNet& operator=(const TMySqlNet&) = delete;

    TCRVio* Vio() const { return Fvio.get(); }
    // Takes ownership; the previous transport is closed and freed.
    void SetVio(std::unique_ptr<TCRVio> vio);
    bool Compress() const { return FCompress; }
    void SetCompress(bool value) { FCompress = value; }
    std::uint8_t PacketNumber() const { return FPacketNumber; }
    void SetPacketNumber(std::uint8_t value) { FPacketNumber = value; }

    // ---- sending: the payload is assembled after a 4-byte reserve ----
    void NewCommand();  // both sequence numbers to 0, buffer cleared
    void Clear();       // position and length back to the reserve
    // Sends the assembled payload as one packet (or several when it reaches 0xFFFFFF bytes);
    // does nothing when nothing was written since the last Clear.
    void Send();
    void SendEmpty();   // an empty packet with the next sequence number
    void WriteByte(std::uint8_t value);
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteInt16(std::uint16_t value);
    void WriteInt24(std::uint32_t value);
    void WriteInt32(std::uint32_t value);
    void WriteInt64(std::uint64_t value);
    void WriteDouble(double value);
    void WriteString(std::string_view text);  // the bytes and a zero byte
    void WriteBytes(const void* data, std::size_t count);
    void WriteBytes(std::string_view bytes) { WriteBytes(bytes.data(), bytes.size()); }
    // Appends and, once the packet outgrows the initial buffer, transmits the whole packet
    // (cut at 0xFFFFFF bytes) with the data sent straight from the caller's memory. Must be the
    // last write of the packet: the following Send then has nothing left to do.
    void WriteOrSendBytes(const void* data, std::size_t count);
    void WriteFieldLength(std::uint64_t value);
    void Fill(std::uint8_t value, std::size_t count);

    // ---- receiving: the payload starts at position 0 ----
    // Reads one logical packet (continuations joined). An error packet is raised (ReadError).
    std::size_t Receive();
    // Reads one logical packet and drops it, holding at most `piece` bytes at a time; only the
    // first piece is checked for the error marker. Returns the payload length; Buffer() holds
    // the first min(length, piece) bytes.
    std::size_t SkipPacket(std::size_t piece = 65536);
    // Raises the error packet in the buffer: EMySqlException(code, text).
    [[noreturn]] void ReadError();

    std::uint8_t ReadByte();
    std::int16_t ReadInt16();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadInt24();
    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    double ReadDouble();
    std::string ReadString(std::size_t length);
    std::string ReadString();  // to the next zero byte (consumed) or the end of the payload
    void ReadBytes(void* dest, std::size_t count);
    // Length-encoded integer (ReadLenEncInt at the read position); -1 for the NULL marker.
    std::int64_t ReadFieldLength() { return ReadLenEncInt(Fbuffer.data(), FLength, FPosition); }
    // Length-encoded string; "" for NULL.
    std::string ReadFieldString();
    void Skip(std::size_t count);

    const std::uint8_t* Buffer() const { return Fbuffer.data(); }
    std::size_t Length() const { return FLength; }
    std::size_t Position() const { return FPosition; }
    void SetPosition(std::size_t value);
    std::size_t Remaining() const { return FLength - FPosition; }

    // Closes the transport and empties both buffers.
    void Close();

private:
    void Need(std::size_t count) const;  // raises 2027 when fewer bytes remain
    void Reserve(std::size_t total);
    void Transmit(const std::uint8_t* data, std::size_t count);
    void TransmitCompressed(const std::uint8_t* data, std::size_t count);
    void ReadExact(std::uint8_t* dest, std::size_t count);
    void ReadRaw(std::uint8_t* dest, std::size_t count);
    void FillCompressBuffer();
    std::uint32_t ReceiveHeader();  // checks the sequence, returns the payload length
    void WriteHeader(std::uint8_t* at, std::uint32_t length);

    std::unique_ptr<TCRVio> Fvio;
    std::vector<std::uint8_t> Fbuffer;         // one outgoing packet (with its reserve) or one payload
    std::size_t FLength = 0;                   // bytes used in Fbuffer
    std::size_t FPosition = 0;                 // read or write position in Fbuffer
    std::vector<std::uint8_t> FCompressBuffer; // inflated bytes of the last compressed packet
    std::size_t FCompressPos = 0;              // next unread byte of FCompressBuffer
    std::uint8_t FPacketNumber = 0;
    std::uint8_t FComprPacketNumber = 0;
    std::uint8_t FHeader[HeaderSize] = {};
    std::uint8_t FCompressHeader[CompressHeaderSize] = {};
    bool FCompress = false;
};
