// The transport under the HTTP client: the input FIFO, line and exact reads, stream reads,
// write buffering, ASCII text and peer-close detection, over real loopback sockets.
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <random>

#include "HttpTestSupport.h"
#include "base/Stream.h"
#include "http/IdTCPClient.h"
#include "support/ScriptedServer.h"

namespace {
// Adds nothing to TIdTCPClientCustom; the tests use it as their concrete client type.
class Client : public TIdTCPClientCustom {};

// Connects a plain TCP client to server.
void ConnectTo(Client& client, ScriptedServer& server)
{
    // Host and Port have to be set before Connect, which opens the socket to the scripted server
    // on loopback.
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.Connect();
}
}  // namespace

// Random appends of 0 to 4999 bytes alternate with random extracts, checked against a deque. The
// bytes come from a counter that wraps at 256, so reordering or losing bytes shows up. Seed 42
// keeps every run the same.
TEST(IdBuffer, BehavesAsAFifoThroughGrowthAndCompaction)
{
    TIdBuffer buffer;
    std::deque<std::uint8_t> model;
    std::mt19937 rng(42);
    std::uint8_t next = 0;
    std::size_t peakDemand = 0;  // most bytes ever live at once
    for (int round = 0; round < 2000; ++round) {
        std::size_t add = rng() % 5000;
        // The peak counts the bytes still held plus those about to be added. For example, 3000
        // held and 4000 added give 7000, so the capacity may reach 21000 at most.
        peakDemand = std::max(peakDemand, model.size() + add);
        std::vector<std::uint8_t> bytes(add);
        for (auto& b : bytes) b = next++;
        buffer.Append(bytes.data(), bytes.size());
        model.insert(model.end(), bytes.begin(), bytes.end());
        // The take ranges from 0 up to the whole size, so some rounds extract nothing and some
        // empty the buffer.
        std::size_t take = rng() % (model.size() + 1);
        std::vector<std::uint8_t> out(take);
        buffer.Extract(out.data(), take);
        ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin()));
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(take));
        ASSERT_EQ(buffer.Size(), model.size());
        // Taking from the head lets the storage be reused: it stays near the peak demand.
        ASSERT_LE(buffer.Capacity(), 3 * peakDemand);
    }
}

TEST(IdIOHandler, ReadsLinesWhateverTheirEndsAndSplits)
{
    // CRLF, a bare LF, a doubled CR and an empty line are mixed. In "third\r\r\n" only the CR next
    // to the LF is dropped, so the line reads "third\r". The lone "\n" gives "".
    const std::string text = "first\r\nsecond\nthird\r\r\n\nlast\r\n";
    ScriptedServer server([&](ScriptedConnection& c) {
        // The split list breaks the text into separate sends, so line ends can arrive across
        // reads.
        c.SendSplit(text, {1, 6, 7, 12, 20});
        // The server closes after the last line, so the sixth ReadLn meets the close and not a
        // timeout.
        c.Close();
        c.WaitForClientClose();
    });
    Client client;
    ConnectTo(client, server);
    TIdIOHandler& io = *client.IOHandler();
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) lines.push_back(io.ReadLn());
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third\r", "", "last"}));
    // With every line consumed, the close surfaces as EIdConnClosedGracefully, after which the
    // client reports itself disconnected.
    try {
        io.ReadLn();
        FAIL() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    EXPECT_FALSE(client.Connected());
}

// Eleven bytes are buffered but have no LF. At the close they raise instead of coming back as a
// partial line.
TEST(IdIOHandler, ALineCutByTheCloseRaisesEvenWithBytesBuffered)
{
    ScriptedServer server([](ScriptedConnection& c) {
        c.Send("no line end");
        c.Close();
        c.WaitForClientClose();
    });
    Client client;
    ConnectTo(client, server);
    EXPECT_THROW(client.IOHandler()->ReadLn(), EIdConnClosedGracefully);
}

TEST(IdIOHandler, MaxLineLengthRaisesOrSplits)
{
    // The limit counts the bytes before the LF, a CR included.
    const std::string lines = std::string(16384, 'a') + "\n" + std::string(16384, 'b') + "\r\n";
    // Each action gets its own server and client, so the two runs share no state.
    for (TIdMaxLineAction action : {TIdMaxLineAction::maException, TIdMaxLineAction::maSplit}) {
        SCOPED_TRACE(action == TIdMaxLineAction::maSplit ? "split" : "exception");
        ScriptedServer server([&](ScriptedConnection& c) {
            c.Send(lines);
            c.WaitForClientClose();
        });
        Client client;
        ConnectTo(client, server);
        TIdIOHandler& io = *client.IOHandler();
        io.MaxLineAction = action;
        // 16384 'a' then LF: the bytes before the LF equal the limit, which is accepted.
        EXPECT_EQ(io.ReadLn(), std::string(16384, 'a'));  // exactly the limit is still a line
        if (action == TIdMaxLineAction::maException) {
            try {
                // 16384 'b' plus the CR make 16385 bytes before the LF, one over the limit.
                io.ReadLn();
                FAIL() << "no exception";
            } catch (const EIdReadLnMaxLineLengthExceeded& e) {
                EXPECT_EQ(e.Message(), "Max line length exceeded.");
            }
        } else {
            // Splitting returns the first 16384 bytes, all 'b'. The "\r\n" that remains then reads
            // as an empty line.
            EXPECT_EQ(io.ReadLn(), std::string(16384, 'b'));
            EXPECT_EQ(io.ReadLn(), "");  // the CR LF left over
        }
    }
}

// Up to 64 chunks of 64 KiB (4 MiB) are sent with no line end. The read must give up at the line
// limit, leaving the buffer under 256 KiB.
TEST(IdIOHandler, ALineWithoutEndIsNotBufferedWithoutBound)
{
    ScriptedServer server([](ScriptedConnection& c) {
        const std::string chunk(65536, 'x');
        // The loop stops as soon as a Send fails, for example once the client has closed.
        for (int i = 0; i < 64 && c.Send(chunk); ++i) {
        }
    });
    Client client;
    ConnectTo(client, server);
    EXPECT_THROW(client.IOHandler()->ReadLn(), EIdReadLnMaxLineLengthExceeded);
    EXPECT_LT(client.IOHandler()->InputBuffer().Capacity(), 4u * 65536u);
}

TEST(IdIOHandler, ExplicitTimeoutReturnsAnEmptyLine)
{
    // The server sends nothing, so every read can only time out.
    ScriptedServer server([](ScriptedConnection& c) { c.WaitForClientClose(); });
    Client client;
    ConnectTo(client, server);
    TIdIOHandler& io = *client.IOHandler();
    // An explicit timeout returns "" and sets the flag. The ReadTimeout property with no argument
    // raises EIdReadTimeout instead.
    EXPECT_EQ(io.ReadLn(50), "");
    EXPECT_TRUE(io.ReadLnTimedOut());
    io.ReadTimeout = 50;
    EXPECT_THROW(io.ReadLn(), EIdReadTimeout);
}

TEST(IdIOHandler, ReadsExactCountsAndStreams)
{
    const std::string data = Body(100000, 5);
    ScriptedServer server([&](ScriptedConnection& c) {
        c.SendSplit(data, {3, 5000, 40000, 70001});
        c.Close();
        c.WaitForClientClose();
    });
    Client client;
    ConnectTo(client, server);
    TIdIOHandler& io = *client.IOHandler();
    // Reads run in order: 10 bytes, 50000 into the stream, 10 discarded, so the rest starts at 10
    // + 50000 + 10 = 50020.
    auto first = io.ReadBytes(10);
    EXPECT_EQ(std::string(first.begin(), first.end()), data.substr(0, 10));
    TMemoryStream exact;
    io.ReadStream(&exact, 50000, false);
    EXPECT_EQ(exact.AsString(), data.substr(10, 50000));
    io.Discard(10);
    TMemoryStream rest;
    // Count -1 together with true reads until the peer closes.
    io.ReadStream(&rest, -1, true);  // until the close
    EXPECT_EQ(rest.AsString(), data.substr(50020));
}

TEST(IdIOHandler, StreamReadRefusesACountBeyondTheLargestPosition)
{
    ScriptedServer server([](ScriptedConnection& c) { c.WaitForClientClose(); });
    Client client;
    ConnectTo(client, server);
    TMemoryStream stream;
    stream.Write("abc", 3);
    try {
        // The stream already holds 3 bytes, so 3 + (INT64_MAX - 1) would pass the largest
        // position. The call refuses before anything is read, and the size stays 3.
        client.IOHandler()->ReadStream(&stream, std::numeric_limits<std::int64_t>::max() - 1, false);
        FAIL() << "no exception";
    } catch (const EIdIOHandlerStreamDataTooLarge& e) {
        EXPECT_EQ(e.Message(), "Data is too large for stream");
    }
    EXPECT_EQ(stream.Size(), 3);
}

TEST(IdIOHandler, WriteBufferingSendsOnceAndCancelSendsNothing)
{
    std::string received;
    TestSignal done;
    ScriptedServer server([&](ScriptedConnection& c) {
        received = c.ReadRequest();
        done.Set();
    });
    Client client;
    ConnectTo(client, server);
    TIdIOHandler& io = *client.IOHandler();
    io.WriteBufferOpen();
    // Bytes written while buffering is open stay on the client until the buffer is closed, so
    // cancelling means the server never sees "dropped".
    io.Write("dropped");
    io.WriteBufferCancel();
    EXPECT_FALSE(io.WriteBufferingActive());
    io.WriteBufferOpen();
    io.WriteLn("GET / HTTP/1.1");
    // The expected text shows the ASCII conversion: the two-byte è becomes one '?', the four-byte
    // emoji two, and the invalid \xFF one.
    io.WriteLn("X-Text: caff\xC3\xA8 \xF0\x9F\x98\x80 \xFF!");
    io.WriteLn("");
    io.WriteBufferClose();
    // `received` is written on the server's thread, so the comparison has to wait for the signal.
    done.Wait();
    EXPECT_EQ(received, "GET / HTTP/1.1\r\nX-Text: caff? ?? ?!\r\n\r\n");
}

TEST(IdIOHandler, WorkTargetReceivesTheProgress)
{
    ScriptedServer server([](ScriptedConnection& c) {
        c.Send("line\r\n0123456789");
        c.WaitForClientClose();
    });
    Client client;
    WorkLog log;
    // The log is attached before Connect, so it hears every event from the client.
    log.Attach(client);
    ConnectTo(client, server);
    TIdIOHandler& io = *client.IOHandler();
    // No BeginWork is active yet, so these 6 bytes produce no event.
    io.ReadLn();  // outside a begin: not reported
    client.BeginWork(TWorkMode::wmRead, 10);
    io.ReadBytes(4);
    // An inner BeginWork adds no begin event and its 99 is ignored. Work stays cumulative, so 4 +
    // 6 reports 10.
    io.BeginWork(TWorkMode::wmRead, 99);  // nested: only counts
    io.ReadBytes(6);
    io.EndWork(TWorkMode::wmRead);
    client.EndWork(TWorkMode::wmRead);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"begin read 10", "work read 4", "work read 10", "end read"}));
}
