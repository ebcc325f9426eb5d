/*
 * Frames MySQL protocol packets over an owned TCRVio transport, and defines the exception type the
 * layer raises. Outgoing payloads are assembled in Fbuffer after a 4-byte reserve and leave
 * through Send, WriteOrSendBytes or SendEmpty, which fill in the length and sequence header and
 * split at 0xFFFFFF bytes. Incoming packets are joined by Receive or dropped by SkipPacket, then
 * parsed in place by the Read methods from FPosition. When FCompress is set, Transmit and ReadRaw
 * carry every byte through the 7-byte compressed framing, with its own sequence number and an
 * inflate buffer. Fbuffer, FLength and FPosition serve both directions, so writing after a receive
 * needs Clear or NewCommand first to restore the reserve.
 */
#include "db/MySqlNet.h"

#include "base/Format.h"
#include "base/LittleEndian.h"

#include <zlib.h>

#include <cstdarg>
#include <cstring>

namespace {

// Client error texts, index = code - 2000.
const char* const kClientErrors[] = {
    "Unknown MySQL error",
    "Can't create UNIX socket (%d)",
    "Can't connect to local MySQL server through socket '%-.64s' (%d)",
    "Can't connect to MySQL server on '%s' (%d)",
    "Can't create TCP/IP socket (%d)",
    "Unknown MySQL Server Host '%-.64s' (%d)",
    "MySQL server has gone away",
    "Protocol mismatch. Server Version = %d Client Version = %d",
    "MySQL client run out of memory",
    "Wrong host info",
    "Localhost via UNIX socket",
    "%-.64s via TCP/IP",
    "Error in server handshake",
    "Lost connection to MySQL server during query",
    "Commands out of sync;  You can't run this command now",
    "%-.64s via named pipe",
    "Can't wait for named pipe to host: %s  pipe: %s (%s)",
    "Can't open named pipe to host: %s  pipe: %s (%s)",
    "Can't set state of named pipe to host: %s  pipe: %s (%s)",
    "Can't initialize character set %s (path: %s)",
    "Got packet bigger than 'max_allowed_packet'",
    "Embedded server",
    "Error on SHOW SLAVE STATUS:",
    "Error on SHOW SLAVE HOSTS:",
    "Error connecting to slave:",
    "Error connecting to master:",
    "SSL connection error",
    "Malformed packet",
    "Invalid use of null pointer",
    "Statement not prepared",
    "Not all parameters data supplied",
    "Data truncated",
    "No parameters exists in the statement",
    "Invalid parameter number",
    "Can't send long data for non string or binary data types (parameter: %s)",
    "Using unsupported buffer type: %s  (parameter: %s)",
    "Shared memory (%s)",
    "Can't open shared memory. Request event don't create  (%s)",
    "Can't open shared memory. Answer event don't create  (%s)",
    "Can't open shared memory. File mapping don't create  (%s)",
    "Can't open shared memory. Map of memory don't create  (%s)",
    "Can't open shared memory. File mapping don't create for client (%s)",
    "Can't open shared memory. Map of memory don't create for client (%s)",
    "Can't open shared memory. %s event don't create for client (%s)",
    "Can't open shared memory. Server abandoded and don't sent the answer event (%s)",
    "Can't open shared memory. Can't send the request event to server (%s)",
    "Wrong or unknown protocol",
    "Invalid connection handle",
};
// With exactly 48 entries, code - 2000 for any code 2000..2047 indexes inside the table.
static_assert(sizeof kClientErrors / sizeof kClientErrors[0] == 48, "codes 2000..2047");

// TransmitCompressed sends pieces of this size or less with inflated length 0 instead of running
// zlib on them.
constexpr std::size_t kCompressMinLength = 50;  // shorter data is sent as it stands

}  // namespace

// Codes outside the table, such as 1156 or 1157, get an empty text, so their exception message is
// only CR LF and the detail.
const char* ClientErrorText(int errorCode) {
    if (errorCode < 2000 || errorCode > 2047) return "";
    return kClientErrors[errorCode - 2000];
}

// Measures the formatted length with a copy of the argument list, because the first vsnprintf
// consumes it, then formats into a string of that size; an empty format gives an empty string.
std::string FormatClientError(int errorCode, ...) {
    const char* fmt = ClientErrorText(errorCode);
    va_list args;
    va_start(args, errorCode);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

// The detail is appended after CR LF only when it is not empty; an empty detail leaves the table
// text as it stands.
std::string EMySqlException::WithDetail(std::string text, const std::string& detail) {
    if (!detail.empty()) text += "\r\n" + detail;
    return text;
}

EMySqlException::EMySqlException(int errorCode) : Exception(ClientErrorText(errorCode)), FErrorCode(errorCode) {}

EMySqlException::EMySqlException(int errorCode, const std::string& detail)
    : Exception(WithDetail(ClientErrorText(errorCode), detail)), FErrorCode(errorCode) {}

// ---------------------------------------------------------------------------------------------

TMySqlNet::TMySqlNet() {
    // Starts at 8192 bytes; Clear then puts position and length at the 4-byte reserve so the first
    // write lands after the header.
    Fbuffer.resize(InitialBufferSize);
    FCompressBuffer.reserve(100);
    Clear();
}

TMySqlNet::~TMySqlNet() {
    try {
        // Errors from closing the transport are swallowed so the destructor never throws.
        Close();
    } catch (...) {
    }
}

void TMySqlNet::SetVio(std::unique_ptr<TCRVio> vio) {
    if (Fvio) {
        try {
            // The old transport is closed with errors ignored, and then released by the move
            // assignment.
            Fvio->Close();
        } catch (...) {
        }
    }
    Fvio = std::move(vio);
}

void TMySqlNet::Close() {
    FLength = FPosition = 0;
    FCompressBuffer.clear();
    FCompressPos = 0;
    if (Fvio) {
        // The transport is moved out before closing, so Fvio is already null even when Close
        // throws.
        std::unique_ptr<TCRVio> vio = std::move(Fvio);
        vio->Close();
    }
}

// ---- sending ----

void TMySqlNet::NewCommand() {
    // Both sequence numbers restart at 0, as each new command begins a fresh numbering.
    FPacketNumber = 0;
    FComprPacketNumber = 0;
    Clear();
}

void TMySqlNet::Clear() {
    FPosition = HeaderSize;
    FLength = HeaderSize;
}

void TMySqlNet::Reserve(std::size_t total) {
    // Grows to at least double the current size: needing 9000 bytes of an 8192-byte buffer gives
    // 16384.
    if (total > Fbuffer.size()) Fbuffer.resize(std::max(total, Fbuffer.size() * 2));
}

void TMySqlNet::WriteHeader(std::uint8_t* at, std::uint32_t length) {
    at[0] = static_cast<std::uint8_t>(length);
    at[1] = static_cast<std::uint8_t>(length >> 8);
    at[2] = static_cast<std::uint8_t>(length >> 16);
    // The sequence number is taken and then incremented; as a uint8_t it wraps from 255 to 0.
    at[3] = FPacketNumber++;
}

void TMySqlNet::WriteBytes(const void* data, std::size_t count) {
    Reserve(FPosition + count);
    if (count) std::memcpy(Fbuffer.data() + FPosition, data, count);
    FPosition += count;
    // FLength tracks the highest byte written, so writing after a SetPosition back into the
    // payload does not shorten it.
    if (FPosition > FLength) FLength = FPosition;
}

void TMySqlNet::WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }

void TMySqlNet::WriteInt16(std::uint16_t v) {
    std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    WriteBytes(b, 2);
}

void TMySqlNet::WriteInt24(std::uint32_t v) {
    std::uint8_t b[3] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)};
    WriteBytes(b, 3);
}

void TMySqlNet::WriteInt32(std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    WriteBytes(b, 4);
}

void TMySqlNet::WriteInt64(std::uint64_t v) {
    WriteInt32(static_cast<std::uint32_t>(v));
    WriteInt32(static_cast<std::uint32_t>(v >> 32));
}

void TMySqlNet::WriteDouble(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The IEEE bits go out little-endian, low word first, and ReadDouble reverses this.
    WriteInt64(bits);
}

void TMySqlNet::WriteString(std::string_view text) {
    WriteBytes(text.data(), text.size());
    WriteByte(0);
}

void TMySqlNet::Fill(std::uint8_t value, std::size_t count) {
    Reserve(FPosition + count);
    // Like WriteBytes, but with repeated bytes, so padding needs no source buffer.
    std::memset(Fbuffer.data() + FPosition, value, count);
    FPosition += count;
    if (FPosition > FLength) FLength = FPosition;
}

//   value <= 250       1 byte
//   value <= 0xFFFF    0xFC + 2 bytes
//   value <= 0xFFFFFF  0xFD + 3 bytes
//   larger             0xFE + 8 bytes      (0xFB is NULL and 0xFF an error: never written)
void TMySqlNet::WriteFieldLength(std::uint64_t v) {
    // Example: 300 is 0x012C, so it goes out as 0xFC 0x2C 0x01.
    if (v <= 250) {
        WriteByte(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
        WriteByte(0xFC);
        WriteInt16(static_cast<std::uint16_t>(v));
    } else if (v <= 0xFFFFFF) {
        WriteByte(0xFD);
        WriteInt24(static_cast<std::uint32_t>(v));
    } else {
        WriteByte(0xFE);
        WriteInt64(v);
    }
}

void TMySqlNet::Send() {
    // FLength equal to the reserve means nothing was written since Clear, so no packet is sent.
    if (FLength <= HeaderSize) return;
    std::size_t payload = FLength - HeaderSize;
    // The test is strictly less: a payload of exactly 0xFFFFFF bytes needs an empty trailing
    // packet, which the split path below sends.
    if (payload < MaxPacketPayload) {
        WriteHeader(Fbuffer.data(), static_cast<std::uint32_t>(payload));
        Transmit(Fbuffer.data(), FLength);
        Clear();
        return;
    }
    // A payload assembled in the buffer that reaches 0xFFFFFF bytes goes out in pieces.
    std::vector<std::uint8_t> data(Fbuffer.begin() + HeaderSize, Fbuffer.begin() + static_cast<std::ptrdiff_t>(FLength));
    // The payload is copied out before Clear because WriteOrSendBytes reuses Fbuffer; with the
    // buffer empty it takes the splitting path, since the data exceeds the initial size.
    Clear();
    WriteOrSendBytes(data.data(), data.size());
}

void TMySqlNet::SendEmpty() {
    std::uint8_t header[HeaderSize];
    // Uses a local header, so the assembled buffer is left untouched; the packet still consumes
    // the next sequence number.
    WriteHeader(header, 0);
    Transmit(header, HeaderSize);
}

void TMySqlNet::WriteOrSendBytes(const void* data, std::size_t count) {
    // While the packet still fits the initial 8192 bytes, the data is simply appended and the
    // later Send transmits it.
    if (FLength + count <= static_cast<std::size_t>(InitialBufferSize)) {
        WriteBytes(data, count);
        return;
    }
    auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t head = FLength - HeaderSize;  // payload already in the buffer
    // A buffered part that already fills a packet cannot share the first header with the caller's
    // data, so both are joined into one copy and sent through the recursive call, which then
    // starts from an empty buffer.
    if (head >= MaxPacketPayload) {
        // More than a packet was written into the buffer before: send it all from one copy.
        std::vector<std::uint8_t> all(Fbuffer.begin() + HeaderSize, Fbuffer.begin() + static_cast<std::ptrdiff_t>(FLength));
        all.insert(all.end(), p, p + count);
        Clear();
        return WriteOrSendBytes(all.data(), all.size());
    }
    // First packet: the buffered part and the start of the caller's data.
    std::size_t first = std::min<std::size_t>(head + count, MaxPacketPayload);
    WriteHeader(Fbuffer.data(), static_cast<std::uint32_t>(first));
    // Sends the header together with the buffered payload, then the caller's part straight from
    // its memory, without copying it into Fbuffer.
    Transmit(Fbuffer.data(), FLength);
    std::size_t fromData = first - head;
    Transmit(p, fromData);
    p += fromData;
    std::size_t left = count - fromData;
    bool lastWasFull = first == MaxPacketPayload;
    // Each full packet must be followed by another; when the data ends exactly on a full packet,
    // the loop sends one with n = 0 as the terminator.
    while (lastWasFull) {
        std::size_t n = std::min<std::size_t>(left, MaxPacketPayload);
        std::uint8_t header[HeaderSize];
        WriteHeader(header, static_cast<std::uint32_t>(n));
        Transmit(header, HeaderSize);
        Transmit(p, n);
        p += n;
        left -= n;
        lastWasFull = n == MaxPacketPayload;
    }
    // Resets the buffer so the Send that follows finds nothing and does nothing.
    Clear();
}

void TMySqlNet::Transmit(const std::uint8_t* data, std::size_t count) {
    if (count == 0) return;
    if (!Fvio) throw EMySqlException(2013);
    if (FCompress) return TransmitCompressed(data, count);
    while (count > 0) {
        // Writes go in chunks of at most 2^30 bytes so that each count fits the int parameter of
        // TCRVio::Write.
        int n = static_cast<int>(std::min<std::size_t>(count, 1u << 30));
        int sent = Fvio->Write(data, 0, n);
        // A short write raises 2013, the lost-connection error, with the transport's last error as
        // detail.
        if (sent != n) throw EMySqlException(2013, Fvio->FLastError);
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

void TMySqlNet::TransmitCompressed(const std::uint8_t* data, std::size_t count) {
    std::vector<std::uint8_t> packed;
    while (count > 0) {
        // Each Transmit call is framed on its own, so a header and its payload sent by separate
        // calls travel in separate compressed packets.
        std::size_t n = std::min<std::size_t>(count, MaxPacketPayload);
        const std::uint8_t* body = data;
        std::size_t bodyLength = n;
        std::uint32_t inflatedLength = 0;
        if (n > kCompressMinLength) {
            // The buffer is sized above the input length to leave room for zlib output of data
            // that does not compress; compress stores the real length back in packedLength.
            uLongf packedLength = static_cast<uLongf>(n + n / 5 + 12);
            packed.resize(packedLength);
            if (compress(packed.data(), &packedLength, data, static_cast<uLong>(n)) == Z_OK &&
                packedLength <= MaxPacketPayload) {
                body = packed.data();
                bodyLength = packedLength;
                inflatedLength = static_cast<std::uint32_t>(n);
            }
        }
        std::uint8_t* h = FCompressHeader;
        h[0] = std::uint8_t(bodyLength);
        h[1] = std::uint8_t(bodyLength >> 8);
        h[2] = std::uint8_t(bodyLength >> 16);
        h[3] = FComprPacketNumber++;
        h[4] = std::uint8_t(inflatedLength);
        h[5] = std::uint8_t(inflatedLength >> 8);
        h[6] = std::uint8_t(inflatedLength >> 16);
        if (Fvio->Write(h, 0, CompressHeaderSize) != CompressHeaderSize ||
            Fvio->Write(body, 0, static_cast<int>(bodyLength)) != static_cast<int>(bodyLength))
            throw EMySqlException(2013, Fvio->FLastError);
        data += n;
        count -= n;
    }
}

// ---- receiving ----

void TMySqlNet::ReadExact(std::uint8_t* dest, std::size_t count) {
    if (!Fvio) throw EMySqlException(2013);
    while (count > 0) {
        int n = static_cast<int>(std::min<std::size_t>(count, 1u << 30));
        int got = Fvio->Read(dest, 0, n);
        if (got != n) throw EMySqlException(2013, Fvio->FLastError);
        dest += n;
        count -= static_cast<std::size_t>(n);
    }
}

void TMySqlNet::FillCompressBuffer() {
    ReadExact(FCompressHeader, CompressHeaderSize);
    const std::uint8_t* h = FCompressHeader;
    std::uint32_t length = LoadLE24(h);
    std::uint8_t seq = h[3];
    std::uint32_t inflatedLength = LoadLE24(h + 4);
    // The compressed layer's sequence number is checked here; a mismatch raises 1156 with both
    // numbers in the detail.
    if (seq != FComprPacketNumber)
        throw EMySqlException(1156, Format("ReceiveCompHeader: Net packets out of order: received[%d], expected[%d]",
                                           seq, FComprPacketNumber));
    ++FComprPacketNumber;
    FCompressPos = 0;
    // Read what arrives in steps, so that a declared length alone allocates nothing big.
    auto readGrowing = [this](std::vector<std::uint8_t>& into, std::size_t count) {
        into.clear();
        while (into.size() < count) {
            // Steps are max(size read so far, 64 KiB), limited to what remains: 200000 bytes
            // arrive as 65536, 65536 and 68928.
            std::size_t n = std::min(count - into.size(), std::max<std::size_t>(into.size(), 65536));
            std::size_t at = into.size();
            into.resize(at + n);
            ReadExact(into.data() + at, n);
        }
    };
    if (inflatedLength == 0) {
        readGrowing(FCompressBuffer, length);
        return;
    }
    // deflate cannot shrink data by more than about 1032:1.
    if (inflatedLength > std::uint64_t(length) * 1032 + 64) throw EMySqlException(1157);
    std::vector<std::uint8_t> packed;
    readGrowing(packed, length);
    FCompressBuffer.resize(inflatedLength);
    uLongf outLength = inflatedLength;
    // The inflated size must match the header exactly; on failure the buffer is emptied so
    // ReadRaw's next call reads a new compressed packet.
    if (uncompress(FCompressBuffer.data(), &outLength, packed.data(), length) != Z_OK || outLength != inflatedLength) {
        FCompressBuffer.clear();
        throw EMySqlException(1157);
    }
}

void TMySqlNet::ReadRaw(std::uint8_t* dest, std::size_t count) {
    if (!FCompress) return ReadExact(dest, count);
    while (count > 0) {
        // One logical read may span several compressed packets, and an empty one just triggers
        // another fill.
        if (FCompressPos >= FCompressBuffer.size()) {
            FillCompressBuffer();
            continue;
        }
        std::size_t n = std::min(count, FCompressBuffer.size() - FCompressPos);
        std::memcpy(dest, FCompressBuffer.data() + FCompressPos, n);
        FCompressPos += n;
        dest += n;
        count -= n;
    }
}

std::uint32_t TMySqlNet::ReceiveHeader() {
    ReadRaw(FHeader, HeaderSize);
    std::uint32_t length = LoadLE24(FHeader);
    std::uint8_t seq = FHeader[3];
    // Under compression the compressed layer carries the checked sequence; servers number the
    // packets inside it in their own way (a second result of a multi-statement text restarts).
    if (seq != FPacketNumber && !FCompress)
        throw EMySqlException(1156, Format("ReceiveHeader: Net packets out of order: received[%d], expected[%d]", seq,
                                           FPacketNumber));
    // The counter advances even under compression, where it is not checked, so it still matches
    // after compression is turned off.
    ++FPacketNumber;
    return length;
}

std::size_t TMySqlNet::Receive() {
    FPosition = 0;
    FLength = 0;
    for (;;) {
        std::uint32_t length = ReceiveHeader();
        // The running total of a joined payload is limited to MaxPacketSize; exceeding it raises
        // 2020 before any further byte is read.
        if (FLength + length > MaxPacketSize) throw EMySqlException(2020);
        // The buffer grows with the bytes that actually arrive, not with the length a header
        // announces: a peer that declares 16 MB and stops costs no 16 MB.
        std::size_t left = length;
        while (left > 0) {
            // Reads the free space left in the buffer, or 64 KiB when there is less, so Reserve's
            // doubling follows the arriving data.
            std::size_t n = std::min(left, std::max<std::size_t>(Fbuffer.size() - FLength, 65536));
            Reserve(FLength + n);
            ReadRaw(Fbuffer.data() + FLength, n);
            FLength += n;
            left -= n;
        }
        // Only a packet of exactly 0xFFFFFF bytes continues; a shorter or empty one ends the
        // logical payload.
        if (length != MaxPacketPayload) break;
    }
    // A payload starting with 0xFF is an error packet; ReadError parses it and throws, so Receive
    // never returns it.
    if (FLength > 0 && Fbuffer[0] == 0xFF) ReadError();
    return FLength;
}

std::size_t TMySqlNet::SkipPacket(std::size_t piece) {
    FPosition = 0;
    FLength = 0;
    std::size_t total = 0;
    bool first = true;
    for (;;) {
        std::uint32_t length = ReceiveHeader();
        std::size_t left = length;
        // The first pass also runs for an empty packet, so FLength is set to 0 and the error check
        // is still reached.
        while (left > 0 || first) {
            std::size_t n = std::min(left, piece);
            Reserve(n);
            // Every piece overwrites the buffer start, so memory use stays at one piece whatever
            // the payload length.
            ReadRaw(Fbuffer.data(), n);
            if (first) {
                // FLength covers only the first piece, so ReadError parses just those bytes.
                FLength = n;
                if (n > 0 && Fbuffer[0] == 0xFF) ReadError();
                first = false;
            }
            left -= n;
        }
        total += length;
        if (length != MaxPacketPayload) break;
    }
    return total;
}

// Error packet:
//   OFFSET SIZE FIELD
//   0      1    0xFF
//   1      2    error code (signed)
//   3      n    message up to a zero byte or the end; a 4.1 server puts "#" and the five-
//               character SQL state in front, and they stay part of the text
void TMySqlNet::ReadError() {
    FPosition = 1;
    // A payload too short for the code uses 2027, the malformed-packet error; the text then runs
    // from position 1.
    int code = Remaining() >= 2 ? ReadInt16() : 2027;
    std::string text = ReadString();
    throw EMySqlException(code, text);
}

void TMySqlNet::Need(std::size_t count) const {
    // Written as a subtraction so a huge count cannot overflow; it relies on FPosition never
    // exceeding FLength, which SetPosition keeps.
    if (count > FLength - FPosition) throw EMySqlException(2027);
}

void TMySqlNet::SetPosition(std::size_t value) {
    if (value > FLength) throw EMySqlException(2027);
    FPosition = value;
}

void TMySqlNet::Skip(std::size_t count) {
    Need(count);
    FPosition += count;
}

std::uint8_t TMySqlNet::ReadByte() {
    Need(1);
    return Fbuffer[FPosition++];
}

std::uint16_t TMySqlNet::ReadUInt16() {
    Need(2);
    const std::uint8_t* p = Fbuffer.data() + FPosition;
    FPosition += 2;
    return LoadLE16(p);
}

std::int16_t TMySqlNet::ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }

std::uint32_t TMySqlNet::ReadInt24() {
    Need(3);
    const std::uint8_t* p = Fbuffer.data() + FPosition;
    FPosition += 3;
    return LoadLE24(p);
}

std::int32_t TMySqlNet::ReadInt32() {
    Need(4);
    const std::uint8_t* p = Fbuffer.data() + FPosition;
    FPosition += 4;
    return static_cast<std::int32_t>(LoadLE32(p));
}

std::int64_t TMySqlNet::ReadInt64() {
    // Casting each half back to uint32_t undoes the sign of ReadInt32, so the high half cannot
    // smear ones into the low.
    std::uint64_t low = static_cast<std::uint32_t>(ReadInt32());
    std::uint64_t high = static_cast<std::uint32_t>(ReadInt32());
    return static_cast<std::int64_t>(low | (high << 32));
}

double TMySqlNet::ReadDouble() {
    std::int64_t bits = ReadInt64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string TMySqlNet::ReadString(std::size_t length) {
    Need(length);
    std::string s(reinterpret_cast<const char*>(Fbuffer.data() + FPosition), length);
    FPosition += length;
    return s;
}

std::string TMySqlNet::ReadString() {
    const std::uint8_t* begin = Fbuffer.data() + FPosition;
    const std::uint8_t* end = Fbuffer.data() + FLength;
    // With nothing left, memchr gets a zero count and finds nothing, giving an empty string and
    // leaving the position at the end.
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, static_cast<std::size_t>(end - begin)));
    std::string s(reinterpret_cast<const char*>(begin), static_cast<std::size_t>((zero ? zero : end) - begin));
    // The zero byte is consumed; without one, the position moves to the payload end.
    FPosition = static_cast<std::size_t>((zero ? zero + 1 : end) - Fbuffer.data());
    return s;
}

void TMySqlNet::ReadBytes(void* dest, std::size_t count) {
    Need(count);
    if (count) std::memcpy(dest, Fbuffer.data() + FPosition, count);
    FPosition += count;
}

std::int64_t ReadLenEncInt(const std::uint8_t* data, std::size_t length, std::size_t& pos) {
    // At or past the end, nothing can be read and the result is 2027, the malformed-packet error.
    if (pos >= length) throw EMySqlException(2027);
    const std::uint8_t first = data[pos];
    if (first <= 250) {
        ++pos;
        return first;
    }
    std::size_t width = 0;
    switch (first) {
    // The NULL marker consumes its single byte.
    case 0xFB: ++pos; return LenEncNull;
    case 0xFC: width = 2; break;
    case 0xFD: width = 3; break;
    case 0xFE: width = 8; break;
    // Only 0xFF reaches this branch, since 0xFB..0xFE are handled above.
    default: throw EArgumentException("");
    }
    // pos < length holds here, so the subtraction cannot wrap; it counts the bytes after the
    // prefix. Example: length 3, pos 0, prefix 0xFD leaves 2 < 3, which raises 2027.
    if (length - pos - 1 < width) {
        if (first == 0xFE) throw EArgumentException("");
        throw EMySqlException(2027);
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(data[pos + 1 + i]) << (8 * i);
    if (value > static_cast<std::uint64_t>(INT64_MAX)) throw EMySqlException(2027);
    // pos moves only now, after the whole value was read and checked.
    pos += 1 + width;
    return static_cast<std::int64_t>(value);
}

std::string TMySqlNet::ReadFieldString() {
    std::int64_t length = ReadFieldLength();
    // Both NULL (-1) and a zero length give an empty string without moving past anything further.
    if (length <= 0) return {};
    if (static_cast<std::uint64_t>(length) > Remaining()) throw EMySqlException(2027);
    return ReadString(static_cast<std::size_t>(length));
}
