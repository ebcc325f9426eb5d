// TIdHTTP against scripted servers on loopback: the request bytes, the response decision, body
// framing, work events, keep-alive, cookies and the failures the wizard can meet.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "HttpTestSupport.h"
#include "platform/Socket.h"
#include "support/ScriptedServer.h"
#include "base/Stream.h"

namespace {

// Answers every request on a connection with the same bytes; closes when the client does.
ScriptedServer::Handler AnswerAll(std::string response)
{
    // ReadRequest returns an empty request once the client closes, which ends the loop and the
    // handler.
    return [response](ScriptedConnection& c) {
        while (!c.ReadRequest().empty()) c.Send(response);
    };
}

// Answers the first request with response, then closes the connection.
ScriptedServer::Handler AnswerOnceAndClose(std::string response)
{
    // Any request after the first finds the connection closed, so every further request needs a
    // new connection.
    return [response](ScriptedConnection& c) {
        if (!c.ReadRequest().empty()) c.Send(response);
        c.Close();
        c.WaitForClientClose();
    };
}

// Returns the caught exception by value for the caller to inspect; any other exception is reported
// and rethrown; no exception is a failure and throws, so the caller's checks never run on a
// default-built E.
template <class E, class F>
E Catch(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no exception";
    throw std::runtime_error("no exception");
}

}  // namespace

TEST(IdHTTP, SendsTheWizardRequestBytesExactly)
{
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok"));
    TIdHTTP http;
    SetUpLikeWizard(http);
    TMemoryStream out;
    // Backslashes become slashes before the query; the bookmark never goes out; no encoding.
    http.Get(server.Url("/tv update\\dir/UPDATEQZ.txt?a=1&b=x y#frag"), out);

    ASSERT_EQ(server.Requests().size(), 1u);
    // Host carries the server's port because it is not 80; no Connection header is sent, since
    // HTTP/1.1 keeps the connection by default.
    EXPECT_EQ(server.Requests()[0],
              "GET /tv update/dir/UPDATEQZ.txt?a=1&b=x y HTTP/1.1\r\n"
              "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: " + std::string(kWizardUserAgent) + "\r\n"
              "\r\n");
    EXPECT_EQ(out.AsString(), "ok");
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_EQ(http.ResponseText(), "HTTP/1.1 200 OK");
}

TEST(IdHTTP, RelativeUrlsResolveAgainstTheRememberedTarget)
{
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Length: 0"})));
    TIdHTTP http;
    TMemoryStream out;
    http.Get(server.Url("/base/dir/first.txt"), out);
    http.Get("second.txt", out);
    http.Get("../up.txt?q", out);
    http.Get("/abs/./x/../y.txt", out);

    std::vector<std::string> lines;
    for (const std::string& r : server.Requests()) lines.push_back(r.substr(0, r.find("\r\n")));
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /base/dir/first.txt HTTP/1.1", "GET /base/dir/second.txt HTTP/1.1",
                                               "GET /base/up.txt?q HTTP/1.1", "GET /abs/./x/../y.txt HTTP/1.1"}));
    EXPECT_EQ(server.AcceptedCount(), 1);
}

TEST(IdHTTP, HostValueCarriesThePortUnlessItIsTheDefault)
{
    // The port is expected to refuse connections; the Host value is checked whatever Get throws.
    const int refused = UnusedLoopbackPort();
    struct Case {
        std::string url, host;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(refused) + "/x", "127.0.0.1:" + std::to_string(refused)},
        {"http://127.0.0.1:80/x", "127.0.0.1"},
        {"http://127.0.0.1/x", "127.0.0.1"},
        {"http://[::1]:" + std::to_string(refused) + "/x", "[::1]:" + std::to_string(refused)},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.url);
        TIdHTTP http;
        TMemoryStream out;
        try {
            http.Get(tc.url, out);  // the port may be refused; the Host value is set before connecting
        } catch (const EIdException&) {
        }
        EXPECT_EQ(http.Request.Host, tc.host);
    }
}

TEST(IdHTTP, HeadArrivingAloneGivesOneWorkEventPerBlock)
{
    const std::string body = Body(32768);
    // The server holds the body back until OnWorkBegin has fired, so the head arrives alone and
    // the body comes as one 32768-byte block, giving exactly one work event.
    TestSignal begun;
    ScriptedServer server([&](ScriptedConnection& c) {
        c.ReadRequest();
        c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 32768"}));
        begun.Wait();
        c.Send(body);
        c.WaitForClientClose();
    });
    TIdHTTP http;
    WorkLog log;
    log.Attach(http);
    // The recorder WorkLog installed is kept and called first, so the log stays complete while the
    // handler also releases the server.
    auto recorder = http.OnWorkBegin;
    http.OnWorkBegin = [&](TIdComponent* s, TWorkMode m, std::int64_t max) {
        recorder(s, m, max);
        begun.Set();
    };
    TMemoryStream out;
    http.Get(server.Url("/p.zip"), out);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"begin read 32768", "work read 32768", "end read"}));
    EXPECT_EQ(out.AsString(), body);
}

TEST(IdHTTP, BytesThatCameWithTheHeadAreReportedFirst)
{
    const std::string body = Body(70000);
    // The first 1000 body bytes arrive with the head; the rest is held back until they have been
    // reported.
    TestSignal firstReported;
    ScriptedServer server([&](ScriptedConnection& c) {
        c.ReadRequest();
        c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 70000"}) + body.substr(0, 1000));
        firstReported.Wait();
        c.Send(body.substr(1000));
        c.WaitForClientClose();
    });
    TIdHTTP http;
    WorkLog log;
    log.Attach(http);
    auto recorder = http.OnWork;
    http.OnWork = [&](TIdComponent* s, TWorkMode m, std::int64_t n) {
        recorder(s, m, n);
        firstReported.Set();
    };
    TMemoryStream out;
    http.Get(server.Url("/p.zip"), out);
    // The 1000 early bytes come first, then full 32768-byte blocks, 33768 and 66536, then the last
    // 3464 bytes bring the total to 70000.
    EXPECT_EQ(log.Totals, (std::vector<std::int64_t>{1000, 1000 + 32768, 1000 + 2 * 32768, 70000}));
    EXPECT_EQ(log.Events.front(), "begin read 70000");
    EXPECT_EQ(log.Events.back(), "end read");
    EXPECT_EQ(out.AsString(), body);
    EXPECT_EQ(out.Position(), 70000);
}

TEST(IdHTTP, ChunkedBodyWithExtensionsAndTrailerReadsTheSameAtEverySplit)
{
    const std::string head = Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"});
    const std::string chunked = "5;name=val\r\nhello\r\na\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n";
    const std::string response = head + chunked;
    // Every cut of the response, plus the whole and byte-by-byte forms.
    std::vector<std::vector<std::size_t>> splits = {{}};
    for (std::size_t cut = 1; cut < response.size(); ++cut) splits.push_back({cut});
    // The extra pass, with i equal to splits.size(), sends byte by byte.
    for (std::size_t i = 0; i < splits.size() + 1; ++i) {
        const bool byteByByte = i == splits.size();
        SCOPED_TRACE(byteByByte ? std::string("byte by byte") : "cut " + (splits[i].empty() ? std::string("none") : std::to_string(splits[i][0])));
        ScriptedServer server([&](ScriptedConnection& c) {
            c.ReadRequest();
            if (byteByByte) c.SendByteByByte(response);
            else c.SendSplit(response, splits[i]);
            c.WaitForClientClose();
        });
        TIdHTTP http;
        WorkLog log;
        log.Attach(http);
        TMemoryStream out;
        http.Get(server.Url("/c"), out);
        EXPECT_EQ(out.AsString(), "hello0123456789");
        ASSERT_FALSE(log.Events.empty());
        EXPECT_EQ(log.Events.front(), "begin read 0");
        // The framing counts: every byte of the chunked body went through the reader.
        EXPECT_EQ(log.Totals.back(), static_cast<std::int64_t>(chunked.size()));
        // The trailer line ends up among the response headers.
        EXPECT_EQ(http.Response.RawHeaders.Values("X-Trailer"), "t");
    }
}

TEST(IdHTTP, MalformedOrOversizedChunkSizeFailsTheDownload)
{
    // Taking a bad size line for the last chunk would return half a package as a success.
    for (const char* sizeLine : {"zz", "-5", "0x5", " 5", "5 5", "10000000000000000"}) {
        SCOPED_TRACE(sizeLine);
        ScriptedServer server(AnswerOnceAndClose(Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked", "Connection: close"}) +
                                                 "5\r\nhello\r\n" + sizeLine + "\r\nmore data\r\n0\r\n\r\n"));
        TIdHTTP http;
        WorkLog log;
        log.Attach(http);
        TMemoryStream out;
        EXPECT_THROW(http.Get(server.Url("/c"), out), EIdHTTPMalformedResponse);
        // The first chunk was already written and stays; the end event still fires on the failure.
        EXPECT_EQ(out.AsString(), "hello");
        EXPECT_EQ(log.Events.back(), "end read");
    }
}

TEST(IdHTTP, CloseBeforeTheAnnouncedLengthFailsAndCutsTheFileBack)
{
    const std::string body = Body(100000);
    // 50000 of the announced 100000 bytes are sent before the close.
    ScriptedServer server(AnswerOnceAndClose(Head("HTTP/1.1 200 OK", {"Content-Length: 100000"}) + body.substr(0, 50000)));
    const std::string path = ::testing::TempDir() + "/tavisto-http-half.bin";
    {
        TIdHTTP http;
        TFileStream file(path, fmCreate);
        auto e = Catch<EIdConnClosedGracefully>([&] { http.Get(server.Url("/p.zip"), file); });
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
        // Position and size both stop at 50000: the file holds exactly the bytes that came.
        EXPECT_EQ(file.Position(), 50000);
        EXPECT_EQ(file.Size(), 50000);
    }
    TMemoryStream check;
    check.LoadFromFile(path);
    EXPECT_EQ(check.AsString(), body.substr(0, 50000));
    std::filesystem::remove(path);
}

TEST(IdHTTP, BodiesThatNeverReachTheCallerMayBeCutShort)
{
    // An error body only feeds the message, a 204's is dropped: the status still decides.
    ScriptedServer notFound(AnswerOnceAndClose(Head("HTTP/1.1 404 Not Found", {"Content-Length: 300"}) + "gone"));
    TIdHTTP http;
    TMemoryStream out;
    auto e = Catch<EIdHTTPProtocolException>([&] { http.Get(notFound.Url("/x"), out); });
    EXPECT_EQ(e.Message(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(e.ErrorMessage, "gone");

    ScriptedServer noContent(AnswerOnceAndClose(Head("HTTP/1.1 204 No Content", {"Content-Length: 300"}) + "junk"));
    // The 204's junk is dropped, and since the server closed after it, the client is left
    // unconnected.
    http.Get(noContent.Url("/x"), out);
    EXPECT_EQ(out.Size(), 0);
    EXPECT_FALSE(http.Connected());
}

TEST(IdHTTP, ChunkedBodyCutShortRaisesAndKeepsTheBytes)
{
    ScriptedServer server(AnswerOnceAndClose(Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "a\r\n01234"));
    TIdHTTP http;
    TMemoryStream out;
    auto e = Catch<EIdConnClosedGracefully>([&] { http.Get(server.Url("/c"), out); });
    EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    EXPECT_EQ(out.AsString(), "01234");
}

TEST(IdHTTP, EveryNon2xxStatusRaisesWithTheStatusLine)
{
    // A 3xx raises like any error when redirects are not asked for; a 200 carrying Location raises
    // too with code 200; an unreadable status gives code -1; the message is always the status
    // line.
    struct Case {
        std::string head;
        int code;
    } cases[] = {
        {Head("HTTP/1.1 301 Moved Permanently", {"Location: http://127.0.0.1:1/elsewhere", "Content-Length: 5"}) + "moved", 301},
        {Head("HTTP/1.1 302 Found", {"Location: /other", "Content-Length: 5"}) + "found", 302},
        {Head("HTTP/1.1 200 OK", {"Location: /other", "Content-Length: 5"}) + "hello", 200},
        {Head("HTTP/1.1 401 Unauthorized", {"WWW-Authenticate: Basic realm=\"x\"", "Content-Length: 4"}) + "auth", 401},
        {Head("HTTP/1.1 407 Proxy Authentication Required", {"Content-Length: 4"}) + "auth", 407},
        {Head("HTTP/1.1 500 Internal Server Error", {"Content-Length: 4"}) + "oops", 500},
        {Head("HTTP/1.1 304 Not Modified", {}), 304},
        {Head("HTTP/1.1 abc Weird", {"Content-Length: 4"}) + "body", -1},
        {Head("garbage", {"Content-Length: 0"}), -1},
    };
    for (const Case& tc : cases) {
        const std::string statusLine = tc.head.substr(0, tc.head.find("\r\n"));
        SCOPED_TRACE(statusLine);
        ScriptedServer server(AnswerAll(tc.head));
        TIdHTTP http;
        SetUpLikeWizard(http);
        TMemoryStream out;
        auto e = Catch<EIdHTTPProtocolException>([&] { http.Get(server.Url("/UPDATEQZ.txt"), out); });
        EXPECT_EQ(e.ErrorCode, tc.code);
        EXPECT_EQ(e.Message(), statusLine);
        EXPECT_STREQ(e.ClassName(), "EIdHTTPProtocolException");
        EXPECT_EQ(out.Size(), 0);
        // One request only: no redirect was followed.
        EXPECT_EQ(server.Requests().size(), 1u);  // nothing followed
    }
}

TEST(IdHTTP, CreatedWithLocationIsASuccess)
{
    // A 2xx with Location is a success and its body reaches the stream.
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 201 Created", {"Location: /new", "Content-Length: 3"}) + "new"));
    TIdHTTP http;
    TMemoryStream out;
    http.Get(server.Url("/x"), out);
    EXPECT_EQ(out.AsString(), "new");
}

TEST(IdHTTP, ErrorBodyFiresWorkEventsButNeverReachesTheStream)
{
    // 12 bytes of opening tags, 274 x's and 14 bytes of closing tags make exactly 300.
    std::string html = "<html><body>" + std::string(300 - 26, 'x') + "</body></html>";
    ASSERT_EQ(html.size(), 300u);
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 404 Not Found", {"Content-Type: text/html", "Content-Length: 300"}) + html));
    TIdHTTP http;
    WorkLog log;
    log.Attach(http);
    const std::string path = ::testing::TempDir() + "/tavisto-http-404.bin";
    {
        TFileStream file(path, fmCreate);
        auto e = Catch<EIdHTTPProtocolException>([&] { http.Get(server.Url("/missing.zip"), file); });
        EXPECT_EQ(e.ErrorCode, 404);
        EXPECT_EQ(e.Message(), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(e.ErrorMessage, html);
        // The error body is counted by the work events even though it never reaches the file.
        EXPECT_EQ(log.Events, (std::vector<std::string>{"begin read 300", "work read 300", "end read"}));
        EXPECT_EQ(file.Size(), 0);
    }
    std::filesystem::remove(path);  // closed first: Windows removes no open file
}

TEST(IdHTTP, LongErrorBodyIsReadWholeButKeptOnlyUpToTheCap)
{
    // An error body only feeds ErrorMessage: past MaxErrorBodyLength it is read and dropped, so
    // an endless one cannot grow memory. The framing still consumes it all (events, keep-alive).
    const std::size_t cap = static_cast<std::size_t>(TIdHTTP().MaxErrorBodyLength);
    ASSERT_GE(cap, 64u * 1024);
    ASSERT_LE(cap, 16u * 1024 * 1024);
    // The body runs 70000 bytes past the cap and starts with an html tag, so a body that looks
    // like HTML is cut the same way.
    const std::string body = std::string(cap + 70000, 'e').replace(0, 6, "<html>");
    std::string chunked;
    // 50000-byte chunks with hex sizes: 50000 is written as "c350"; the last chunk holds the
    // remainder.
    for (std::size_t at = 0; at < body.size(); at += 50000) {
        const std::string piece = body.substr(at, 50000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunked += std::string(size) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const std::string length = "Content-Length: " + std::to_string(body.size());
    struct Case {
        const char* name;
        std::string head;
        std::string payload;
        // 2 marks the until-close case: its server answers once and closes, so no second Get is
        // made for it.
        int connections;  // for two Gets
    } cases[] = {
        {"fixed length", Head("HTTP/1.1 404 Not Found", {length}), body, 1},
        {"fixed length html", Head("HTTP/1.1 404 Not Found", {"Content-Type: text/html", length}), body, 1},
        {"chunked", Head("HTTP/1.1 500 Oops", {"Transfer-Encoding: chunked"}), chunked, 1},
        {"until close", Head("HTTP/1.0 403 Forbidden", {}), body, 2},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const bool closes = tc.connections == 2;
        ScriptedServer server(closes ? AnswerOnceAndClose(tc.head + tc.payload) : AnswerAll(tc.head + tc.payload));
        TIdHTTP http;
        WorkLog log;
        log.Attach(http);
        TMemoryStream out;
        auto e = Catch<EIdHTTPProtocolException>([&] { http.Get(server.Url("/x"), out); });
        EXPECT_EQ(e.Message(), tc.head.substr(0, tc.head.find("\r\n")));
        // Exactly cap bytes are kept, and they are the body's first cap bytes.
        EXPECT_EQ(e.ErrorMessage.size(), cap);
        EXPECT_TRUE(e.ErrorMessage == body.substr(0, cap));
        ASSERT_FALSE(log.Totals.empty());
        // At least the body size: for the chunked case the framing lines add to the count.
        EXPECT_GE(log.Totals.back(), static_cast<std::int64_t>(body.size()));  // every byte was read
        EXPECT_EQ(out.Size(), 0);
        if (!closes) {
            // The second error must come back as a proper response on the same connection, which
            // shows the first body was read to its end.
            EXPECT_THROW(http.Get(server.Url("/y"), out), EIdHTTPProtocolException);
            EXPECT_EQ(server.AcceptedCount(), tc.connections);  // the connection stayed in step
        }
    }
}

TEST(IdHTTP, ErrorBodyIsDecodedByItsCharset)
{
    struct Case {
        std::string contentType, body, text;
        // A cap of 0 leaves MaxErrorBodyLength at its default.
        std::int64_t cap = 0;  // MaxErrorBodyLength, 0: the default
    } cases[] = {
        {"text/plain", "caf\xE9", "caf\xC3\xA9"},                                // bytes as Latin-1 characters
        {"text/plain; charset=utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"text/plain; charset=\"windows-1252\"", "\x80 5", "\xE2\x82\xAC 5"},    // the euro sign
        {"text/plain; charset=utf-8", "caf\xC3\xA9!", "caf", 4},                   // cut inside a character
        {"text/plain; charset=utf-8", "\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", 5},
        {"text/plain", "caf\xE9!", "caf\xC3\xA9", 4},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.contentType + " cap " + std::to_string(tc.cap));
        ScriptedServer server(AnswerAll(Head("HTTP/1.1 500 Err", {"Content-Type: " + tc.contentType,
                                                                   "Content-Length: " + std::to_string(tc.body.size())}) + tc.body));
        TIdHTTP http;
        // The cap is set before Get, so the error body is cut at that length.
        if (tc.cap) http.MaxErrorBodyLength = tc.cap;
        TMemoryStream out;
        auto e = Catch<EIdHTTPProtocolException>([&] { http.Get(server.Url("/x"), out); });
        EXPECT_EQ(e.ErrorMessage, tc.text);
    }
}

// Content length 0 gives no work events at all; chunked framing wins over a length, counting 13
// bytes of "3", "abc", "0" and the blank line with their line ends; a 100 Continue head is
// skipped; a 204's announced body is read but dropped, and a 204 announcing chunks reads nothing.
TEST(IdHTTP, BodyFramings)
{
    struct Case {
        const char* name;
        std::string response;
        std::string body;
        std::vector<std::string> events;
    } cases[] = {
        {"content length 0", Head("HTTP/1.1 200 OK", {"Content-Length: 0"}), "", {}},
        {"until close", Head("HTTP/1.0 200 OK", {}) + "all of it", "all of it", {"begin read 0", "work read 9", "end read"}},
        {"same length twice", Head("HTTP/1.1 200 OK", {"Content-Length: 3", "Content-Length: 3, 3"}) + "abc", "abc",
         {"begin read 3", "work read 3", "end read"}},
        {"chunked wins over a length", Head("HTTP/1.1 200 OK", {"Content-Length: 99", "Transfer-Encoding: chunked"}) + "3\r\nabc\r\n0\r\n\r\n",
         "abc", {"begin read 0", "work read 13", "end read"}},
        {"LF line ends", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", "abc", {"begin read 3", "work read 3", "end read"}},
        {"continue first", Head("HTTP/1.1 100 Continue", {}) + Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok", "ok",
         {"begin read 2", "work read 2", "end read"}},
        {"204 with body", Head("HTTP/1.1 204 No Content", {"Content-Length: 4"}) + "junk", "", {"begin read 4", "work read 4", "end read"}},
        {"204 announcing chunks it never sends", Head("HTTP/1.1 204 No Content", {"Transfer-Encoding: chunked"}), "", {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ScriptedServer server(AnswerOnceAndClose(tc.response));
        TIdHTTP http;
        WorkLog log;
        log.Attach(http);
        TMemoryStream out;
        http.Get(server.Url("/x"), out);
        EXPECT_EQ(out.AsString(), tc.body);
        EXPECT_EQ(log.Events, tc.events);
    }
}

TEST(IdHTTP, ResponseHeadReadsTheSameWhateverItsArrival)
{
    // The continuation line starting with a tab is joined to X-Folded with one space.
    const std::string response = Head("HTTP/1.1 200 OK", {"Content-Type: application/zip", "X-Folded: first", "\tsecond",
                                                          "Content-Length: 4"}) + "body";
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        ScriptedServer server([&](ScriptedConnection& c) {
            c.ReadRequest();
            if (variant == 0) c.Send(response);
            // The cuts fall inside the status line, around line ends and inside header values.
            if (variant == 1) c.SendSplit(response, {1, 9, 17, 18, 30, 60});
            if (variant == 2) c.SendByteByByte(response);
            c.WaitForClientClose();
        });
        TIdHTTP http;
        TMemoryStream out;
        http.Get(server.Url("/x"), out);
        EXPECT_EQ(out.AsString(), "body");
        EXPECT_EQ(http.Response.ContentType, "application/zip");
        EXPECT_EQ(http.Response.RawHeaders.Values("X-Folded"), "first second");
        EXPECT_EQ(http.Response.ContentLength, 4);
    }
}

TEST(IdHTTP, HtmlIntoAFileArrivesWholeAndItsMetaCookiesAreTakenIn)
{
    // The meta tag inside an HTML comment must set no cookie; the uppercase, single-quoted one
    // must; the Refresh value is unquoted.
    const std::string html =
        "<html><head><!-- <meta http-equiv=\"Set-Cookie\" content=\"hidden=1\"> -->"
        "<META HTTP-EQUIV='Set-Cookie' CONTENT='meta=yes; path=/'><meta http-equiv=Refresh content=5>"
        "</head><body>" + Body(40000, 3).substr(0, 0) + std::string(40000, 'h') + "</body></html>";
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=iso-8859-1",
                                                             "Content-Length: " + std::to_string(html.size())}) + html));
    const std::string path = ::testing::TempDir() + "/tavisto-http-html.bin";
    // The meta scan must not need to read the caller's stream back: a write-only file serves too.
    for (std::uint16_t mode : {std::uint16_t(fmCreate), std::uint16_t(fmOpenWrite)}) {
        SCOPED_TRACE(mode);
        { TFileStream empty(path, fmCreate); }
        TIdHTTP http;
        {
            TFileStream file(path, mode);
            http.Get(server.Url("/page.html"), file);
            EXPECT_EQ(file.Position(), static_cast<std::int64_t>(html.size()));
        }
        TMemoryStream check;
        check.LoadFromFile(path);
        EXPECT_EQ(check.AsString(), html);
        // The meta Refresh value lands in MetaHTTPEquiv, read from what passed through, not from
        // the file.
        EXPECT_EQ(http.MetaHTTPEquiv.Values("Refresh"), "5");
        ASSERT_NE(http.CookieManager(), nullptr);
        EXPECT_NE(http.CookieManager()->CookieByName("meta"), nullptr);
        EXPECT_EQ(http.CookieManager()->CookieByName("hidden"), nullptr);
    }
    std::filesystem::remove(path);
}

TEST(IdHTTP, CookieSetOnTheManifestGoesBackWithThePackageRequest)
{
    // The manifest sets two cookies: only the one whose path covers /tvupdate is sent back with
    // the package request.
    ScriptedServer server([](ScriptedConnection& c) {
        std::string request;
        while (!(request = c.ReadRequest()).empty()) {
            if (request.find("UPDATEQZ") != std::string::npos)
                c.Send(Head("HTTP/1.1 200 OK", {"Set-Cookie: sid=abc123; Path=/tvupdate", "Set-Cookie: other=1; Path=/elsewhere",
                                                "Content-Length: 2"}) + "VE");
            else
                c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 3"}) + "zip");
        }
    });
    TIdHTTP http;
    SetUpLikeWizard(http);
    TMemoryStream manifest, package;
    http.Get(server.Url("/tvupdate/UPDATEQZ.txt"), manifest);
    http.Get(server.Url("/tvupdate/1.2.3.zip"), package);
    ASSERT_EQ(server.Requests().size(), 2u);
    // The cookie comes after User-Agent, followed by a Cookie2 version line, in the same request
    // layout as the manifest's.
    EXPECT_EQ(server.Requests()[1],
              "GET /tvupdate/1.2.3.zip HTTP/1.1\r\n"
              "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: " + std::string(kWizardUserAgent) + "\r\n"
              "Cookie: sid=abc123\r\n"
              "Cookie2: $Version=\"1\"\r\n"
              "\r\n");
}

// Keep-alive holds for error statuses too; Connection: close forces a second connection, whatever
// the case of the header name and value and the spaces around the value.
TEST(IdHTTP, KeepAliveReusesTheConnectionUnlessTheServerSaysClose)
{
    struct Case {
        const char* name;
        std::string response;
        int connections;
    } cases[] = {
        {"keep-alive", Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok", 1},
        {"close", Head("HTTP/1.1 200 OK", {"Connection: close", "Content-Length: 2"}) + "ok", 2},
        {"close, any case", Head("HTTP/1.1 200 OK", {"connection:   CLOSE ", "Content-Length: 2"}) + "ok", 2},
        {"error status keeps it too", Head("HTTP/1.1 404 Not Found", {"Content-Length: 2"}) + "no", 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ScriptedServer server(AnswerAll(tc.response));
        TIdHTTP http;
        for (int i = 0; i < 2; ++i) {
            TMemoryStream out;
            try {
                http.Get(server.Url("/x"), out);
            } catch (const EIdHTTPProtocolException&) {
            }
        }
        EXPECT_EQ(server.AcceptedCount(), tc.connections);
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}

TEST(IdHTTP, ServerClosingAnIdleKeptConnectionMeansAFreshOne)
{
    // The server keeps the connection in its answer but closes it right after.
    ScriptedServer server(AnswerOnceAndClose(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok"));
    TIdHTTP http;
    TMemoryStream a, b;
    http.Get(server.Url("/a"), a);
    // WaitIdle lets the server's close land before the second Get, which must notice the dead kept
    // connection and connect again.
    server.WaitIdle();
    http.Get(server.Url("/b"), b);
    EXPECT_EQ(b.AsString(), "ok");
    EXPECT_EQ(server.AcceptedCount(), 2);
}

TEST(IdHTTP, TransportFailuresCarryTheirMessages)
{
    ScriptedServer silent([](ScriptedConnection& c) {
        c.ReadRequest();
        c.Close();
    });
    ScriptedServer longLine(AnswerOnceAndClose("HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n"));
    std::string many = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 300; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
    ScriptedServer manyLines(AnswerOnceAndClose(many + "\r\n"));
    ScriptedServer reset([](ScriptedConnection& c) {
        c.ReadRequest();
        c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 100000"}) + Body(1000));
        c.Reset();
    });
    // The https server exists only so its port is open; the request must fail before connecting to
    // it.
    ScriptedServer https(AnswerAll("unused"));
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x";

    struct Case {
        std::string url;
        std::string className;
        int code;  // LastError of a socket error
        std::string message;
    } cases[] = {
        {refused, "EIdSocketError", 10061, "Socket Error # 10061\r\nConnection refused."},
        {"http://update-server.invalid/tvupdate/UPDATEQZ.txt", "EIdSocketError", 11001, "Socket Error # 11001\r\nHost not found."},
        {silent.Url("/x"), "EIdConnClosedGracefully", 0, "Connection Closed Gracefully."},
        {longLine.Url("/x"), "EIdReadLnMaxLineLengthExceeded", 0, "Max line length exceeded."},
        {manyLines.Url("/x"), "EIdTooManyHeaderLines", 0, "Too many header lines: the server sent more than 255."},
        {reset.Url("/x"), "EIdSocketError", 10054, "Socket Error # 10054\r\nConnection reset by peer."},
        {"https://127.0.0.1:" + std::to_string(https.Port()) + "/x", "EIdIOHandlerPropInvalid", 0, "IOHandler value is not valid"},
        {"ftp://127.0.0.1/x", "EIdUnknownProtocol", 0, "Unknown Protocol"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.url);
        TIdHTTP http;
        TMemoryStream out;
        try {
            http.Get(tc.url, out);
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
#ifdef _WIN32
            // Wine closes a socket with a zero linger without a reset: the client sees an orderly close.
            if (tc.code == 10054 && std::string(e.ClassName()) == "EIdConnClosedGracefully") continue;
#endif
            EXPECT_EQ(e.ClassName(), tc.className);
            EXPECT_EQ(e.Message(), tc.message);
            auto* socketError = dynamic_cast<const EIdSocketError*>(&e);
            EXPECT_EQ(socketError ? socketError->LastError : 0, tc.code);
        }
        // After a transport failure the connection is gone, whatever it still had buffered.
        EXPECT_TRUE(http.IOHandler() == nullptr || !http.IOHandler()->Opened());
    }
    // Checked after the loop, so no case contacted the https server.
    EXPECT_EQ(https.AcceptedCount(), 0);  // https failed before any network activity
}

TEST(IdHTTP, HostAndPortAreRequiredBeforeConnecting)
{
    struct Case {
        std::string url;
        std::string className;
        std::string message;
    } cases[] = {
        {"http:///UPDATEQZ.txt", "EIdHostRequired", ""},
        {"http://127.0.0.1:0/UPDATEQZ.txt", "EIdPortRequired", ""},
        {"http://127.0.0.1:70000/UPDATEQZ.txt", "EIdPortRequired", "Invalid port number 70000."},  // not wrapped to 4464
    };
    // Host and port are checked before any connection is tried, so the client is never left
    // connected.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.url);
        TIdHTTP http;
        TMemoryStream out;
        try {
            http.Get(tc.url, out);
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
            EXPECT_EQ(e.ClassName(), tc.className);
            EXPECT_EQ(e.Message(), tc.message);
        }
        EXPECT_FALSE(http.Connected());
    }
}

TEST(IdHTTP, SocketErrorsKeepTheirCode)
{
    TIdHTTP http;
    TMemoryStream out;
    try {
        http.Get("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x", out);
        // Only the code is checked here; the message is covered in the test above.
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError, 10061);
    }
    try {
        http.Get("http://nothing.invalid/x", out);
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError, 11001);
    }
}

TEST(IdHTTP, LocalhostInAnyCaseConnectsToTheLoopback)
{
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok"));
    TIdHTTP http;
    std::vector<std::string> statuses;
    http.OnStatus = [&](TIdComponent*, TIdStatus, const std::string& text) { statuses.push_back(text); };
    TMemoryStream out;
    http.Get("http://LocalHost:" + std::to_string(server.Port()) + "/x", out);
    EXPECT_EQ(out.AsString(), "ok");
    EXPECT_EQ(statuses, (std::vector<std::string>{"Resolving hostname LocalHost.", "Connecting to 127.0.0.1.", "Connected."}));
}

TEST(IdHTTP, SilentServerTimesOutWhenAReadLimitIsSet)
{
    // The server reads the request and never answers, so only the read limit can end the Get.
    ScriptedServer server([](ScriptedConnection& c) {
        c.ReadRequest();
        c.WaitForClientClose();
    });
    TIdHTTP http;
    http.ConnectTimeout = 150;  // also the limit for each head line
    TMemoryStream out;
    auto e = Catch<EIdReadTimeout>([&] { http.Get(server.Url("/x"), out); });
    EXPECT_EQ(e.Message(), "Read timed out.");
}

TEST(IdHTTP, UsableAgainAfterAFailure)
{
    ScriptedServer server([](ScriptedConnection& c) {
        std::string request;
        while (!(request = c.ReadRequest()).empty()) {
            if (request.find("/bad") != std::string::npos) c.Send(Head("HTTP/1.1 404 Not Found", {"Content-Length: 0"}));
            else c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok");
        }
    });
    TIdHTTP http;
    TMemoryStream first, second;
    // The failed request leaves the client usable: the next Get on the same server succeeds and
    // updates ResponseCode.
    EXPECT_THROW(http.Get(server.Url("/bad"), first), EIdHTTPProtocolException);
    EXPECT_EQ(http.ResponseCode(), 404);
    http.Get(server.Url("/good"), second);
    EXPECT_EQ(second.AsString(), "ok");
    EXPECT_EQ(http.ResponseCode(), 200);
}

TEST(IdHTTP, LeftoverBytesOfAPreviousAnswerAreNotReadAsTheNextHead)
{
    // The first answer carries five bytes more than it announces.
    ScriptedServer server([](ScriptedConnection& c) {
        c.ReadRequest();
        // If the leftover "JUNK" line were kept, it would be read as the second response's status
        // line.
        c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "okJUNK\n");
        c.ReadRequest();
        c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 3"}) + "two");
        c.WaitForClientClose();
    });
    TIdHTTP http;
    TMemoryStream a, b;
    http.Get(server.Url("/a"), a);
    http.Get(server.Url("/b"), b);
    EXPECT_EQ(a.AsString(), "ok");
    EXPECT_EQ(b.AsString(), "two");
}

// With HandleRedirects set, the 302 is followed: OnRedirect sees the Location, a count of 1 and
// handled already true, and the second request fetches the new path.
TEST(IdHTTP, FollowsRedirectsOnlyWhenAskedTo)
{
    ScriptedServer server([](ScriptedConnection& c) {
        std::string request;
        while (!(request = c.ReadRequest()).empty()) {
            if (request.find("/old") != std::string::npos)
                c.Send(Head("HTTP/1.1 302 Found", {"Location: /new/place.txt", "Content-Length: 3"}) + "old");
            else
                c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 3"}) + "new");
        }
    });
    TIdHTTP http;
    http.HandleRedirects = true;
    int seen = 0;
    http.OnRedirect = [&](TIdComponent*, std::string& dest, int& n, bool& handled, std::string&) {
        seen = n;
        EXPECT_EQ(dest, "/new/place.txt");
        EXPECT_TRUE(handled);
    };
    TMemoryStream out;
    http.Get(server.Url("/old"), out);
    EXPECT_EQ(out.AsString(), "new");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(IdHTTP, UrlWithALineBreakIsRefusedBeforeSending)
{
    ScriptedServer server(AnswerAll("unused"));
    TIdHTTP http;
    TMemoryStream out;
    // A CR LF in the URL would end the request line early and add a header; it is refused before
    // connecting, so the server never accepts.
    EXPECT_THROW(http.Get(server.Url("/a\r\nX-Injected: 1"), out), EIdException);
    EXPECT_EQ(server.AcceptedCount(), 0);
}

TEST(IdHTTP, UrlRefusedBeforeSendingLeavesTheKeptConnectionOpen)
{
    // Nothing of these requests went out, so the connection is still in step: keep-alive decides.
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok"));
    TIdHTTP http;
    TMemoryStream a, b;
    http.Get(server.Url("/a"), a);
    EXPECT_THROW(http.Get(server.Url("/b\r\nX-Injected: 1"), b), EIdException);
    EXPECT_THROW(http.Get("https://127.0.0.1:" + std::to_string(server.Port()) + "/c", b), EIdIOHandlerPropInvalid);
    http.Get(server.Url("/d"), b);
    EXPECT_EQ(b.AsString(), "ok");
    // Two requests went out, for /a and /d, both on the first connection.
    EXPECT_EQ(server.AcceptedCount(), 1);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(IdHTTP, AnnouncedLengthIsNoPromiseOfSpace)
{
    // One tebibyte announced, a hundred bytes sent: neither memory nor disk is taken for the
    // announcement, the download fails, and the file keeps exactly the bytes that came.
    const std::string head = Head("HTTP/1.1 200 OK", {"Content-Length: 1099511627776"});
    ScriptedServer server(AnswerOnceAndClose(head + Body(100)));
    const std::string path = ::testing::TempDir() + "/tavisto-http-huge.bin";
    {
        TIdHTTP http;
        WorkLog log;
        log.Attach(http);
        TFileStream file(path, fmCreate);
        EXPECT_THROW(http.Get(server.Url("/x"), file), EIdConnClosedGracefully);
        // The begin event still carries the announced 1099511627776, that is 2 to the 40th, bytes,
        // though only 100 arrived.
        EXPECT_EQ(log.Events, (std::vector<std::string>{"begin read 1099511627776", "work read 100", "end read"}));
        EXPECT_EQ(file.Size(), 100);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
    std::filesystem::remove(path);

    // Into memory the announcement is refused before a byte is read.
    TIdHTTP http;
    TMemoryStream out;
    // A second connection is needed here, since the server closed the first after its single
    // answer.
    auto e = Catch<EIdIOHandlerStreamDataTooLarge>([&] { http.Get(server.Url("/x"), out); });
    EXPECT_EQ(e.Message(), "Data is too large for stream");
    EXPECT_EQ(out.Size(), 0);
}

// A SetSize beyond the free space by 1 GiB must raise EInOutError with ENOSPC and leave size and
// position unchanged, while a size that fits still succeeds.
TEST(IdHTTP, FileStreamRefusesToGrowBeyondTheFreeSpace)
{
    const std::string path = ::testing::TempDir() + "/tavisto-http-space.bin";
    {
        TFileStream file(path, fmCreate);
        file.WriteBuffer("abc", 3);
        const auto free = std::filesystem::space(::testing::TempDir()).available;
        try {
            file.SetSize(static_cast<std::int64_t>(free) + 3 + (std::int64_t(1) << 30));
            FAIL() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, ENOSPC);
        }
        EXPECT_EQ(file.Size(), 3);
        EXPECT_EQ(file.Position(), 3);
        file.SetSize(1 << 20);  // what fits is still reserved
        EXPECT_EQ(file.Size(), 1 << 20);
    }
    std::filesystem::remove(path);
}

TEST(IdHTTP, EndlessBodyIntoMemoryStopsAtTheCap)
{
    // 0x8000 is 32768 bytes a chunk; the server sends chunks until a send fails.
    const std::string chunk = "8000\r\n" + std::string(0x8000, 'x') + "\r\n";
    ScriptedServer server([&](ScriptedConnection& c) {
        c.ReadRequest();
        if (!c.Send(Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}))) return;
        while (c.Send(chunk)) {
        }
    });
    TIdHTTP http;
    // The 1 MiB cap is 32 such chunks; the stream must never hold more than that.
    http.MaxMemoryBodyLength = 1 << 20;
    TMemoryStream out;
    auto e = Catch<EIdIOHandlerStreamDataTooLarge>([&] { http.Get(server.Url("/UPDATEQZ.txt"), out); });
    EXPECT_EQ(e.Message(), "Data is too large for stream");
    EXPECT_LE(out.Size(), 1 << 20);
}

TEST(IdHTTP, EndlessInterimResponsesAreCut)
{
    std::string heads;
    // 20 interim heads before the real answer, past the default limit of 16.
    for (int i = 0; i < 20; ++i) heads += Head("HTTP/1.1 100 Continue", {});
    ScriptedServer server(AnswerAll(heads + Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok"));
    TIdHTTP http;
    TMemoryStream out;
    auto e = Catch<EIdTooManyInterimResponses>([&] { http.Get(server.Url("/x"), out); });
    EXPECT_EQ(e.Message(), "Too many interim responses: the server sent more than 16.");
    // With the limit raised to 20, the same answer is accepted and its body arrives.
    http.MaxInterimResponses = 20;
    http.Get(server.Url("/x"), out);
    EXPECT_EQ(out.AsString(), "ok");
}

TEST(IdHTTP, TricklingServerTimesOutUnderTheLowSpeedLimit)
{
    // One byte every 200 ms against a limit of 100 bytes/s over 1 s: a time-out with the
    // Windows Sockets code, in the head and in the body alike.
    struct Case {
        const char* name;
        std::string before;  // sent at once
    } cases[] = {
        {"head", ""},
        {"body", Head("HTTP/1.1 200 OK", {"Content-Length: 100000"})},
        {"nothing at all", "-"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        TestSignal done;
        ScriptedServer server([&](ScriptedConnection& c) {
            c.ReadRequest();
            if (tc.before == "-") {
                // The "nothing at all" server sends nothing and waits until the client's time-out
                // sets done, at most 30 seconds.
                done.Wait(std::chrono::seconds(30));
                return;
            }
            c.Send(tc.before);
            const std::string trickle = tc.before.empty() ? "HTTP/1.1 200 OK\r\n" : Body(100000);
            // One byte every 200 ms is 5 bytes a second, far under the 100 allowed; the trickle
            // stops once done is set or a send fails.
            for (std::size_t i = 0; i < trickle.size() && !done.Wait(std::chrono::milliseconds(200)); ++i)
                if (!c.Send(trickle.substr(i, 1))) break;
        });
        TIdHTTP http;
        http.LowSpeedLimit = 100;
        http.LowSpeedTime = 1;
        TMemoryStream out;
        auto e = Catch<EIdSocketError>([&] { http.Get(server.Url("/x"), out); });
        done.Set();
        // The time-out comes as a socket error with code 10060, in every case alike.
        EXPECT_EQ(e.LastError, 10060);
        EXPECT_EQ(e.Message(), "Socket Error # 10060\r\nConnection timed out.");
    }
}

TEST(IdHTTP, SlowButSteadyDownloadCompletesUnderTheLowSpeedLimit)
{
    // 300 bytes every 100 ms is thirty times the limit: the download runs through several periods.
    const std::string body = Body(6000);
    ScriptedServer server([&](ScriptedConnection& c) {
        c.ReadRequest();
        c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 6000"}));
        // Twenty sends of 300 bytes take about two seconds, so the transfer spans at least two
        // one-second periods.
        for (std::size_t at = 0; at < body.size(); at += 300) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.Send(body.substr(at, 300));
        }
        c.WaitForClientClose();
    });
    TIdHTTP http;
    http.LowSpeedLimit = 100;
    http.LowSpeedTime = 1;
    TMemoryStream out;
    http.Get(server.Url("/x"), out);
    EXPECT_EQ(out.AsString(), body);
}

TEST(IdHTTP, KeptConnectionOutlivesAQuietLongerThanTheLowSpeedPeriod)
{
    // The wizard fetches the manifest, then the package once the user goes on: the quiet between
    // two requests is no slow transfer.
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Length: 2"}) + "ok"));
    TIdHTTP http;
    http.LowSpeedLimit = 100;
    http.LowSpeedTime = 1;
    TMemoryStream a, b;
    http.Get(server.Url("/UPDATEQZ.txt"), a);
    // 1.5 seconds of quiet is longer than the one-second period, yet the kept connection must not
    // be dropped for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    http.Get(server.Url("/1.2.3.zip"), b);
    EXPECT_EQ(b.AsString(), "ok");
    EXPECT_EQ(server.AcceptedCount(), 1);
}

TEST(IdHTTP, Http10ClientAsksForKeepAliveAndKeepsItOnlyWhenGranted)
{
    struct Case {
        const char* name;
        std::string connectionLine;
        int connections;
    } cases[] = {
        {"granted", "Connection: Keep-Alive", 1},
        {"not granted", "X-None: 1", 2},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // "granted" answers with Connection: Keep-Alive, so both Gets share one connection; "not
        // granted" answers without it, and each Get connects anew.
        ScriptedServer server(AnswerAll(Head("HTTP/1.0 200 OK", {tc.connectionLine, "Content-Length: 2"}) + "ok"));
        TIdHTTP http;
        http.ProtocolVersion = TIdHTTPProtocolVersion::pv1_0;
        TMemoryStream a, b;
        http.Get(server.Url("/a"), a);
        http.Get(server.Url("/b"), b);
        EXPECT_EQ(server.AcceptedCount(), tc.connections);
        ASSERT_FALSE(server.Requests().empty());
        // The HTTP/1.0 client asks for keep-alive as the first header after the request line.
        EXPECT_EQ(server.Requests()[0].substr(0, server.Requests()[0].find("\r\nHost")),
                  "GET /a HTTP/1.0\r\nConnection: keep-alive");
    }
}

TEST(IdHTTP, StoppingAtTheHeadersSkipsTheBodyAndDropsTheConnection)
{
    ScriptedServer server(AnswerAll(Head("HTTP/1.1 200 OK", {"Content-Length: 5"}) + "hello"));
    TIdHTTP http;
    WorkLog log;
    log.Attach(http);
    std::string seenLength;
    // Setting proceed to false stops at the head: the body is never read, so no work events fire
    // and nothing reaches the stream.
    http.OnHeadersAvailable = [&](TIdComponent*, TIdHeaderList& headers, bool& proceed) {
        seenLength = headers.Values("Content-Length");
        proceed = false;
    };
    TMemoryStream out;
    http.Get(server.Url("/x"), out);
    EXPECT_EQ(seenLength, "5");
    EXPECT_EQ(out.Size(), 0);
    EXPECT_TRUE(log.Events.empty());
    http.Get(server.Url("/y"), out);
    // The unread body leaves the connection out of step, so it is dropped and the next Get opens a
    // new one.
    EXPECT_EQ(server.AcceptedCount(), 2);
}

TEST(IdHTTP, ConnectTimeoutBoundsAConnectThatIsNeverAnswered)
{
    // A listener that never accepts, its queue filled by one connection: further connection
    // requests go unanswered.
    const TSocketHandle listener = SocketOpen(TSocketFamily::IPv4);
    ASSERT_EQ(SocketBind(listener, TSocketFamily::IPv4, "127.0.0.1", 0), 0);
    // A backlog of 0, filled by the one connection below, leaves later connection attempts
    // unanswered.
    ASSERT_EQ(SocketListen(listener, 0), 0);
    const std::uint16_t port = SocketLocalPort(listener);
    const TSocketHandle filler = SocketOpen(TSocketFamily::IPv4);
    ASSERT_EQ(SocketConnect(filler, TSocketFamily::IPv4, "127.0.0.1", port), 0);

    TIdHTTP http;
    // 200 ms bounds the connect; the exception must be EIdConnectTimeout.
    http.ConnectTimeout = 200;
    TMemoryStream out;
    auto e = Catch<EIdConnectTimeout>([&] { http.Get("http://127.0.0.1:" + std::to_string(port) + "/x", out); });
    EXPECT_EQ(e.Message(), "Connect timed out.");
    SocketClose(filler);
    SocketClose(listener);
}
