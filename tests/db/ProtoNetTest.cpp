// Packet layer and transport: framing, sequence numbers, continuation, length-encoded integers,
// error packets, compressed framing, and the TCP transport's failures.
#include "ProtoFakeServer.h"
#include "db/CRVioTcp.h"
#include "db/MySqlNet.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace {

// A packet layer reading `input`, delivered at most `chunk` bytes per socket call.
struct TNetOver {
    TMySqlNet net;
    TMemoryVio* vio;
    // The transport is connected before SetVio takes ownership of it; vio keeps a plain pointer so
    // tests can inspect what was written and how many reads were made, valid while net holds the
    // transport.
    explicit TNetOver(std::string input = {}, std::size_t chunk = 1u << 30) {
        auto v = std::make_unique<TMemoryVio>(std::move(input), chunk);
        v->Connect();
        vio = v.get();
        net.SetVio(std::move(v));
    }
    // The payload of the last received packet: Length() bytes starting at Buffer(), copied into a
    // string.
    std::string Payload() const { return std::string(reinterpret_cast<const char*>(net.Buffer()), net.Length()); }
};

}  // namespace

// In the table, -1 is what a 0xFB NULL marker reads as. An 0xFE value is eight little-endian
// bytes; because the result is signed, 2^63 and above, all ones included, count as malformed
// rather than being read as NULL or as negative.
TEST(ProtoNet, LengthEncodedIntegersRead) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t value;  // -2: argument error, -3: malformed packet (2027)
    } cases[] = {
        {"zero", std::string(1, '\0'), 0},
        {"250 is itself", "\xFA", 250},
        {"0xFB is NULL", "\xFB", -1},
        {"0xFC two bytes", "\xFC\x34\x12", 0x1234},
        {"0xFD three bytes", "\xFD\x56\x34\x12", 0x123456},
        {"0xFE eight bytes", "\xFE\x01\x02\x03\x04\x05\x06\x07\x08", 0x0807060504030201},
        {"0xFE cut short", "\xFE\x01\x02\x03\x04\x05\x06\x07", -2},
        {"0xFE largest signed", "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", INT64_MAX},
        {"0xFE 2^63 is no length", std::string("\xFE\x00\x00\x00\x00\x00\x00\x00\x80", 9), -3},
        {"0xFE all ones is no NULL", "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", -3},
        {"0xFC cut short", "\xFC\x01", -3},
        {"0xFD cut short", "\xFD\x01\x02", -3},
        {"0xFF", "\xFF", -2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The packet starts with a 0 byte so that a leading 0xFF is not taken for an error packet.
        TNetOver n(Packet(0, std::string(1, '\0') + tc.bytes));
        // Receive loads the packet and ReadByte steps over the leading 0, so ReadFieldLength
        // starts at the bytes under test.
        n.net.Receive();
        n.net.ReadByte();
        if (tc.value == -2) {
            try {
                n.net.ReadFieldLength();
                ADD_FAILURE() << "no argument error";
            } catch (const EArgumentException& e) {
                EXPECT_EQ(e.Message(), "");
            }
        } else if (tc.value == -3) {
            EXPECT_EQ(CatchMySql([&] { n.net.ReadFieldLength(); }).ErrorCode(), 2027);
            EXPECT_EQ(n.net.Position(), 1u);  // a failed read does not move
        } else {
            EXPECT_EQ(n.net.ReadFieldLength(), tc.value);
            // Nothing may be left over: the reader consumed exactly the marker and its length
            // bytes.
            EXPECT_EQ(n.net.Remaining(), 0u);
        }
    }
}

// Each value sits at an encoding boundary: up to 250 fits one byte, since 0xFB to 0xFF are
// markers; 251 needs 0xFC plus two bytes, 0x10000 needs 0xFD plus three, and 0x1000000 needs 0xFE
// plus eight.
TEST(ProtoNet, LengthEncodedIntegersWriteAtEveryBoundary) {
    struct Case {
        std::uint64_t value;
        std::string bytes;
    } cases[] = {
        {0, std::string(1, '\0')},          {250, "\xFA"},
        {251, std::string("\xFC\xFB\x00", 3)}, {0xFFFF, "\xFC\xFF\xFF"},
        {0x10000, std::string("\xFD\x00\x00\x01", 4)}, {0xFFFFFF, "\xFD\xFF\xFF\xFF"},
        {0x1000000, std::string("\xFE\x00\x00\x00\x01\x00\x00\x00\x00", 9)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.value);
        TNetOver n;
        // After NewCommand the written packet carries sequence 0, as the expected bytes show;
        // reading those bytes back must then return the original value.
        n.net.NewCommand();
        n.net.WriteFieldLength(tc.value);
        n.net.Send();
        EXPECT_EQ(n.vio->Out, Packet(0, tc.bytes));
        TNetOver back(n.vio->Out);
        back.net.Receive();
        EXPECT_EQ(back.net.ReadFieldLength(), static_cast<std::int64_t>(tc.value));
    }
}

TEST(ProtoNet, ReadersNeverPassThePayload) {
    // The second payload is LenEnc("abc") cut to three bytes: a length byte of 3 followed by only
    // "ab".
    TNetOver n(Packet(0, "\x01\x02\x03") + Packet(1, LenEnc("abc").substr(0, 3)));
    n.net.Receive();
    EXPECT_EQ(n.net.ReadUInt16(), 0x0201);
    // ReadInt32 needs four bytes but only one remains, so it fails with 2027.
    EXPECT_EQ(CatchMySql([&] { n.net.ReadInt32(); }).ErrorCode(), 2027);
    EXPECT_EQ(n.net.Position(), 2u);  // a failed read does not move
    EXPECT_EQ(n.net.ReadString(), "\x03");  // no terminator: to the end
    n.net.Receive();
    EXPECT_EQ(CatchMySql([&] { n.net.ReadFieldString(); }).ErrorCode(), 2027);  // declared 3, 2 left
}

TEST(ProtoNet, SequenceNumbersAreCheckedAndWrap) {
    std::string stream;
    // The uint8 cast wraps the 257th sequence number back to 0, so the stream counts 0 to 255 and
    // then 0 again.
    for (int i = 0; i < 257; ++i) stream += Packet(static_cast<std::uint8_t>(i), "x");
    TNetOver n(stream);
    n.net.NewCommand();
    for (int i = 0; i < 257; ++i) n.net.Receive();
    EXPECT_EQ(n.net.PacketNumber(), 1);  // 255 was followed by 0

    // The second packet carries 5 where 1 is expected; error 1156 names both numbers.
    TNetOver bad(Packet(0, "a") + Packet(5, "b"));
    bad.net.Receive();
    auto e = CatchMySql([&] { bad.net.Receive(); });
    EXPECT_EQ(e.ErrorCode(), 1156);
    EXPECT_EQ(e.Message(), "\r\nReceiveHeader: Net packets out of order: received[5], expected[1]");
}

TEST(ProtoNet, ContinuationPacketsAreJoined) {
    // 0xFFFFFF is the largest length one header can declare; a packet of exactly that size
    // continues into the next one, and an empty next packet ends the payload, leaving the expected
    // sequence at 2.
    const std::string full(0xFFFFFF, 'a');
    {
        TNetOver n(Packet(0, full) + Packet(1, ""));
        EXPECT_EQ(n.net.Receive(), 0xFFFFFFu);
        EXPECT_EQ(n.Payload(), full);
        EXPECT_EQ(n.net.PacketNumber(), 2);
    }
    {
        // The continuation "tail" is appended to the payload, while "next" stays a packet of its
        // own.
        TNetOver n(Packet(0, full) + Packet(1, "tail") + Packet(2, "next"));
        EXPECT_EQ(n.net.Receive(), 0xFFFFFFu + 4);
        EXPECT_EQ(n.Payload().substr(0xFFFFFF), "tail");
        n.net.Receive();
        EXPECT_EQ(n.Payload(), "next");
    }
}

// The sizes count the command byte. Example: 0x1000000 bytes go out as one full 0xFFFFFF packet
// and a 1-byte one, while an exact multiple of 0xFFFFFF ends with an empty packet.
TEST(ProtoNet, LargePayloadsAreCutAt0xFFFFFF) {
    struct Case {
        const char* name;
        std::size_t size;  // payload including the command byte
        std::vector<std::size_t> packets;
    } cases[] = {
        {"just below", 0xFFFFFE, {0xFFFFFE}},
        {"exactly 0xFFFFFF: a full packet and an empty one", 0xFFFFFF, {0xFFFFFF, 0}},
        {"one more", 0x1000000, {0xFFFFFF, 1}},
        {"two full packets", 2 * 0xFFFFFF, {0xFFFFFF, 0xFFFFFF, 0}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::string data(tc.size - 1, 'q');
        // The last byte is marked so that a lost or misplaced tail shows in the joined payload.
        data[data.size() - 1] = 'z';
        TNetOver n;
        n.net.NewCommand();
        n.net.WriteByte(3);
        n.net.WriteOrSendBytes(data.data(), data.size());
        n.net.Send();  // nothing left to send
        // Parse what was written.
        const std::string& out = n.vio->Out;
        std::size_t pos = 0;
        std::string joined;
        std::vector<std::size_t> sizes;
        int seq = 0;
        while (pos < out.size()) {
            // Each header's three-byte little-endian length is read, and its sequence number must
            // count up from 0.
            std::size_t len = std::uint8_t(out[pos]) | (std::uint8_t(out[pos + 1]) << 8) | (std::uint8_t(out[pos + 2]) << 16);
            EXPECT_EQ(std::uint8_t(out[pos + 3]), seq++);
            joined.append(out, pos + 4, len);
            sizes.push_back(len);
            pos += 4 + len;
        }
        EXPECT_EQ(sizes, tc.packets);
        EXPECT_EQ(joined.size(), tc.size);
        EXPECT_EQ(joined[0], 3);
        EXPECT_EQ(joined.back(), 'z');
    }
}

TEST(ProtoNet, SameResultWhateverTheArrivalPattern) {
    // Chunk sizes from a single byte to the whole stream put the cuts inside headers, inside the
    // 5000-byte payload and between packets, and the results must not change.
    std::string stream = Packet(0, "first") + Packet(1, std::string(5000, 'b')) + Packet(2, "") + Packet(3, "last");
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(2047),
                              std::size_t(2048), std::size_t(16384), stream.size()}) {
        SCOPED_TRACE(chunk);
        TNetOver n(stream, chunk);
        n.net.Receive();
        EXPECT_EQ(n.Payload(), "first");
        n.net.Receive();
        EXPECT_EQ(n.Payload(), std::string(5000, 'b'));
        EXPECT_EQ(n.net.Receive(), 0u);
        n.net.Receive();
        EXPECT_EQ(n.Payload(), "last");
    }
}

TEST(ProtoNet, SmallReadsAreServedFromTheReadAhead) {
    std::string stream;
    for (int i = 0; i < 100; ++i) stream += Packet(static_cast<std::uint8_t>(i), "row" + std::to_string(i));
    TNetOver n(stream);
    for (int i = 0; i < 100; ++i) n.net.Receive();
    // With the whole stream available at once, a single transport read fetches all hundred
    // packets, and each later Receive is served from what was already read.
    EXPECT_EQ(n.vio->ReadCalls, 1);
}

TEST(ProtoNet, ErrorPacketKeepsTheSqlStateInTheText) {
    // The explicit length 24 keeps the zero byte and the junk after it; the message stops at the
    // zero byte, keeps the #28000 state and starts with CR LF.
    TNetOver n(Packet(0, ErrPayload(1045, std::string("#28000Access denied\0junk", 24))));
    auto e = CatchMySql([&] { n.net.Receive(); });
    EXPECT_EQ(e.ErrorCode(), 1045);
    EXPECT_EQ(e.Message(), "\r\n#28000Access denied");
}

TEST(ProtoNet, ShortReadIsALostConnection) {
    // The second header declares 0x10 = 16 payload bytes with sequence 1, but only 7 follow, so
    // the read fails with 2013.
    TNetOver n(Packet(0, "complete") + std::string("\x10\x00\x00\x01partial", 11));
    n.net.Receive();
    auto e = CatchMySql([&] { n.net.Receive(); });
    EXPECT_EQ(e.ErrorCode(), 2013);
    EXPECT_EQ(e.Message(), "Lost connection to MySQL server during query");
}

TEST(ProtoNet, ExceptionMessageForms) {
    // Client codes such as 2006 give their fixed text, and extra text is appended after CR LF;
    // server codes such as 1064 and 1157 have no text of their own, so the message is CR LF plus
    // the extra, or empty without one.
    EXPECT_EQ(EMySqlException(2006).Message(), "MySQL server has gone away");
    EXPECT_EQ(EMySqlException(2014, "mysql.status = 2").Message(),
              "Commands out of sync;  You can't run this command now\r\nmysql.status = 2");
    EXPECT_EQ(EMySqlException(1064, "#42000bad").Message(), "\r\n#42000bad");
    EXPECT_EQ(EMySqlException(1157).Message(), "");
    // Formatted fills its arguments into the code's text, here the host and the socket error for
    // 2003.
    EXPECT_EQ(EMySqlException::Formatted(2003, "", "db.example", 10061).Message(),
              "Can't connect to MySQL server on 'db.example' (10061)");
    EXPECT_EQ(EMySqlException::Formatted(2007, "", 9, 10).Message(),
              "Protocol mismatch. Server Version = 9 Client Version = 10");
    // 2047 has a text, while 1999 and 2048 give an empty string.
    EXPECT_EQ(std::string(ClientErrorText(2047)), "Invalid connection handle");
    EXPECT_EQ(std::string(ClientErrorText(2048)), "");
    EXPECT_EQ(std::string(ClientErrorText(1999)), "");
}

// ---- compressed framing ----

namespace {

std::string CompressedFrame(std::uint8_t seq, const std::string& data, bool deflate) {
    // Frame header: three-byte compressed length, sequence, three-byte uncompressed length. A
    // stored frame writes 0 as the uncompressed length and the data unchanged; a deflated one uses
    // zlib compress into a compressBound-sized buffer trimmed to the real size.
    if (!deflate) return Le(data.size(), 3) + static_cast<char>(seq) + Le(0, 3) + data;
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    packed.resize(size);
    return Le(packed.size(), 3) + static_cast<char>(seq) + Le(data.size(), 3) + packed;
}

// Inflates the frames a compressed sender wrote; checks their sequence numbers.
std::string Unframe(const std::string& out) {
    std::string plain;
    std::size_t pos = 0;
    int seq = 0;
    while (pos < out.size()) {
        std::size_t len = std::uint8_t(out[pos]) | (std::uint8_t(out[pos + 1]) << 8) | (std::uint8_t(out[pos + 2]) << 16);
        EXPECT_EQ(std::uint8_t(out[pos + 3]), seq++);
        std::size_t inflated = std::uint8_t(out[pos + 4]) | (std::uint8_t(out[pos + 5]) << 8) | (std::uint8_t(out[pos + 6]) << 16);
        std::string body = out.substr(pos + 7, len);
        if (inflated == 0) {
            plain += body;
        } else {
            std::string data(inflated, '\0');
            uLongf n = inflated;
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(data.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                                 static_cast<uLong>(body.size())), Z_OK);
            plain += data;
        }
        pos += 7 + len;
    }
    return plain;
}

}  // namespace

TEST(ProtoNet, CompressedFramesAreInflatedAndSplitAnywhere) {
    // Two packets in one deflated frame, the third split over a stored frame and a deflated one.
    std::string big(3000, 'r');
    // The first, stored frame of 20 bytes holds the whole 9-byte hello packet and the first 11
    // bytes of the 3004-byte second packet; the rest goes into the deflated frame. The inner
    // packets are numbered 1 to 3.
    std::string inner = Packet(1, "hello") + Packet(2, big) + Packet(3, "tail-of-three");
    std::string frames = CompressedFrame(1, inner.substr(0, 20), false) +
                         CompressedFrame(2, inner.substr(20), true);
    for (std::size_t chunk : {std::size_t(1), std::size_t(5), frames.size()}) {
        SCOPED_TRACE(chunk);
        TNetOver n(frames, chunk);
        n.net.SetCompress(true);
        n.net.NewCommand();
        // The compressed layer expects 1 after the command it sent with 0.
        n.net.WriteByte(3);
        n.net.Send();
        n.net.Receive();
        EXPECT_EQ(n.Payload(), "hello");
        n.net.Receive();
        EXPECT_EQ(n.Payload(), big);
        n.net.Receive();
        EXPECT_EQ(n.Payload(), "tail-of-three");
    }
}

TEST(ProtoNet, CompressedSendWrapsEveryTransmission) {
    TNetOver n;
    n.net.SetCompress(true);
    n.net.NewCommand();
    n.net.WriteByte(3);
    std::string text = "SELECT 1";  // short: stored as it is
    n.net.WriteOrSendBytes(text.data(), text.size());
    n.net.Send();
    // Bytes 4 to 6 are the first frame's uncompressed length, and 0 means the data was stored.
    EXPECT_EQ(n.vio->Out.substr(4, 3), Le(0, 3));
    EXPECT_EQ(Unframe(n.vio->Out), Packet(0, "\x03" + text));

    TNetOver m;
    m.net.SetCompress(true);
    m.net.NewCommand();
    m.net.WriteByte(3);
    std::string query = "SELECT '" + std::string(20000, 'x') + "'";  // goes out in two transmissions
    m.net.WriteOrSendBytes(query.data(), query.size());
    m.net.Send();
    // The 20000 repeated x bytes deflate well, so all frames together stay under 2000 bytes, and
    // Unframe reassembles them into one packet with sequence 0.
    EXPECT_LT(m.vio->Out.size(), 2000u);
    EXPECT_EQ(Unframe(m.vio->Out), Packet(0, "\x03" + query));
}

TEST(ProtoNet, CompressedLayerFailures) {
    {
        // No command was sent, so the compressed layer expects frame sequence 0 and reports the 4
        // it got with 1156.
        TNetOver n(CompressedFrame(4, Packet(0, "x"), false));
        n.net.SetCompress(true);
        auto e = CatchMySql([&] { n.net.Receive(); });
        EXPECT_EQ(e.ErrorCode(), 1156);
        EXPECT_EQ(e.Message(), "\r\nReceiveCompHeader: Net packets out of order: received[4], expected[0]");
    }
    {
        std::string garbage = "not a zlib stream at all";
        // The header claims 100 inflated bytes with sequence 0, but the body is not a zlib stream,
        // so inflation fails with 1157 and an empty message.
        TNetOver n(Le(garbage.size(), 3) + '\0' + Le(100, 3) + garbage);
        n.net.SetCompress(true);
        auto e = CatchMySql([&] { n.net.Receive(); });
        EXPECT_EQ(e.ErrorCode(), 1157);
        EXPECT_EQ(e.Message(), "");
    }
}

// ---- TCP transport ----

TEST(ProtoVio, RefusedConnectNamesTheSocketError) {
    // Connecting to an unused loopback port is refused: the exception carries 2003, FLastError the
    // socket error 10061, and the socket handle is left at -1.
    TCRVioTcp vio("127.0.0.1", UnusedLoopbackPort());
    try {
        vio.Connect();
        FAIL() << "connected";
    } catch (const SocketException& e) {
        EXPECT_EQ(e.ErrorCode(), 2003);
    }
    EXPECT_EQ(vio.FLastError, "Socket error on connect. WSAGetLastError return 10061($274D)");
    EXPECT_EQ(vio.GetSocket(), -1);
}

TEST(ProtoVio, ReceiveTimeOutIsReported) {
    // The script only reads until the client closes and never answers, so the client's receive
    // runs into its timeout.
    TFakeMySqlServer server([](TFakeConnection& c, int) { c.ReadToEnd(); });
    auto vio = std::make_unique<TCRVioTcp>("localhost", server.Port());
    vio->SetTimeout(1);
    vio->Connect();
    TMySqlNet net;
    net.SetVio(std::move(vio));
    auto e = CatchMySql([&] { net.Receive(); });
    EXPECT_EQ(e.ErrorCode(), 2013);
    // The 2013 text gets the transport's read error, 10060, appended after CR LF.
    EXPECT_EQ(e.Message(),
              "Lost connection to MySQL server during query\r\nSocket error on read. WSAGetLastError return 10060($274C)");
    net.Close();
}
