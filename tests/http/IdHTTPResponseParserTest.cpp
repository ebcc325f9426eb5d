// The response parser on its own, fed byte spans as a transport would: every split point of a
// response and byte by byte must read the same, and every framing the peer can get wrong fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/IdException.h"
#include "http/IdHTTPResponseParser.h"

namespace {

// Holds what one run of FeedInPieces saw; ContentLength stays -1 when no length was read from the
// head, as it does for the chunked case, and Done is the parser's IsDone at the end.
struct Parsed {
    std::string Status;
    std::vector<std::string> Headers;
    std::string Body;
    std::vector<std::string> Trailers;
    std::int64_t ContentLength = -1;
    bool Done = false;
};

// Feeds response to a parser in pieces that end at the given cuts, keeping what the parser did
// not take in front of the next piece, the way the transport's input buffer does. closeAtEnd:
// the peer closes after the last byte.
Parsed FeedInPieces(const std::string& response, const std::vector<std::size_t>& cuts, bool closeAtEnd = true)
{
    TIdHTTPResponseParser p;
    Parsed out;
    // The body can arrive in many calls, one per fed span, so each is appended.
    p.OnBody = [&](const std::uint8_t* data, std::size_t n) { out.Body.append(reinterpret_cast<const char*>(data), n); };
    std::string pending;
    std::size_t at = 0;
    // Offers the pending bytes until they are used up or the parser is done, dropping what it
    // took; once the head is complete it is recorded and the body started with the framing the
    // head chose, and feeding goes on with the rest of the same piece; zero bytes taken means the
    // parser needs more input, so the loop waits for the next piece.
    auto offer = [&] {
        while (!pending.empty() && !p.IsDone()) {
            const std::size_t taken = p.Feed(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size());
            pending.erase(0, taken);
            if (p.IsHeadDone()) {
                out.Status = p.StatusLine();
                out.Headers = p.HeaderLines();
                out.ContentLength = p.ContentLength();
                p.StartBody(p.Framing());
                continue;
            }
            if (taken == 0) break;
        }
    };
    // The last end is always the response size, so the final piece reaches the end: cuts {5} on a
    // 20-byte response give pieces 0 to 5 and 5 to 20.
    std::vector<std::size_t> ends = cuts;
    ends.push_back(response.size());
    for (std::size_t end : ends) {
        // New bytes are appended behind what the parser left untaken, so a line cut across two
        // pieces is offered whole.
        pending += response.substr(at, end - at);
        at = end;
        offer();
    }
    // EndOfInput reports the peer's close; for an until-close body it ends the body, and when the
    // head only completes at the close, the head is recorded and the body started with no framing.
    if (closeAtEnd && !p.IsDone()) {
        p.EndOfInput();
        if (p.IsHeadDone()) {
            out.Status = p.StatusLine();
            out.Headers = p.HeaderLines();
            p.StartBody(TIdHTTPFraming::None);
        }
    }
    // Trailers are read even when the parser did not finish, so a failed run still compares them.
    out.Trailers = p.TrailerLines();
    out.Done = p.IsDone();
    return out;
}

// Every single cut, and byte by byte: the same result as in one piece.
void ExpectSameAtEverySplit(const std::string& response, bool closeAtEnd)
{
    // The one-piece run is the reference every split run must match.
    const Parsed whole = FeedInPieces(response, {}, closeAtEnd);
    // Cuts run from 1 to size minus 1, so each run has two non-empty pieces.
    for (std::size_t cut = 1; cut < response.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Parsed split = FeedInPieces(response, {cut}, closeAtEnd);
        EXPECT_EQ(split.Status, whole.Status);
        EXPECT_EQ(split.Headers, whole.Headers);
        EXPECT_EQ(split.Body, whole.Body);
        EXPECT_EQ(split.Trailers, whole.Trailers);
        EXPECT_EQ(split.Done, whole.Done);
    }
    std::vector<std::size_t> everyByte;
    // Cuts after every byte give pieces one byte long.
    for (std::size_t i = 1; i < response.size(); ++i) everyByte.push_back(i);
    const Parsed bytes = FeedInPieces(response, everyByte, closeAtEnd);
    EXPECT_EQ(bytes.Body, whole.Body);
    EXPECT_EQ(bytes.Headers, whole.Headers);
    EXPECT_EQ(bytes.Trailers, whole.Trailers);
}

// Returns the message of an E, the text of any other exception, or "no exception", so a failing
// EXPECT_EQ shows which of the three happened.
template <class E>
std::string FailureOf(const std::string& response, bool closeAtEnd = true)
{
    try {
        FeedInPieces(response, {}, closeAtEnd);
    } catch (const E& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

}  // namespace

TEST(IdHTTPResponseParser, EveryFramingReadsTheSameAtEverySplit)
{
    // closeAtEnd is true only for the until-close response; every other framing must finish
    // without the peer's close.
    struct Case {
        const char* name;
        std::string response;
        std::string body;
        bool closeAtEnd;
    } cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nX-A: 1\r\n\r\nhello world", "hello world", false},
        {"chunked with extensions and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=val\r\nhello\r\nA \t;x\r\n0123456789\r\n000\r\nX-T: t\r\n\r\n",
         "hello0123456789", false},
        {"until close, LF line ends", "HTTP/1.0 200 OK\nServer: s\n\nall of it\r\n\r\n", "all of it\r\n\r\n", true},
        {"folded header", "HTTP/1.1 200 OK\r\nX-F: a\r\n\tb\r\nContent-Length: 2\r\n\r\nok", "ok", false},
        {"content length 0", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", "", false},
    };
    // Each case must parse in one piece to the expected body and finish, then read the same at
    // every split.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Parsed whole = FeedInPieces(tc.response, {}, tc.closeAtEnd);
        EXPECT_EQ(whole.Body, tc.body);
        EXPECT_TRUE(whole.Done);
        ExpectSameAtEverySplit(tc.response, tc.closeAtEnd);
    }
    // The chunked case is parsed again to check its trailer line and that no length was taken from
    // its head.
    const Parsed chunked = FeedInPieces(cases[1].response, {});
    EXPECT_EQ(chunked.Trailers, std::vector<std::string>{"X-T: t"});
    EXPECT_EQ(chunked.ContentLength, -1);
    EXPECT_EQ(FeedInPieces(cases[0].response, {}).ContentLength, 11);
}

TEST(IdHTTPResponseParser, StopsAtTheEndOfTheHeadAndOfTheBody)
{
    // What follows a response belongs to the next one: the parser leaves it untaken.
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokNEXT";
    TIdHTTPResponseParser p;
    std::string body;
    p.OnBody = [&](const std::uint8_t* d, std::size_t n) { body.append(reinterpret_cast<const char*>(d), n); };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(response.data());
    // Feed takes exactly the head through its blank line: 17 bytes of status line, 19 of
    // Content-Length and 2 of the blank line make 38, the index of "ok".
    const std::size_t head = p.Feed(bytes, response.size());
    EXPECT_EQ(head, response.find("ok"));
    ASSERT_TRUE(p.IsHeadDone());
    EXPECT_EQ(p.Framing(), TIdHTTPFraming::Length);
    p.StartBody(p.Framing());
    // From offset 38 only the two body bytes are taken, so "NEXT" stays with the caller for the
    // next response.
    EXPECT_EQ(p.Feed(bytes + head, response.size() - head), 2u);
    EXPECT_TRUE(p.IsDone());
    EXPECT_EQ(body, "ok");
}

TEST(IdHTTPResponseParser, ContentLengthValues)
{
    // Only plain decimal digits are accepted, leading zeros included; repeated lines or a comma
    // list must all carry the same value; the largest signed 64-bit value is accepted and one more
    // is refused; signs, hex, inner spaces, an empty value and a trailing comma are refused.
    struct Case {
        std::vector<std::string> values;
        std::int64_t length;  // -2: refused
    } cases[] = {
        {{"1234"}, 1234},
        {{"0"}, 0},
        {{"42, 42"}, 42},
        {{"42", "42"}, 42},
        {{"9223372036854775807"}, 9223372036854775807},
        {{"007"}, 7},
        {{"42", "43"}, -2},
        {{"42, 43"}, -2},
        {{"-5"}, -2},
        {{"+5"}, -2},
        {{"9223372036854775808"}, -2},
        {{"99999999999999999999"}, -2},
        {{"12x"}, -2},
        {{"1 2"}, -2},
        {{""}, -2},
        {{"42,"}, -2},
        {{"0x10"}, -2},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(::testing::PrintToString(tc.values));
        if (tc.length == -2) {
            EXPECT_THROW(TIdHTTPResponseParser::ParseContentLength(tc.values), EIdHTTPMalformedResponse);
        } else {
            EXPECT_EQ(TIdHTTPResponseParser::ParseContentLength(tc.values), tc.length);
        }
    }
}

TEST(IdHTTPResponseParser, ChunkSizeLines)
{
    // A size is hex digits of any count, leading zeros included, up to 0x7fffffffffffffff;
    // whitespace is allowed only before a ';' extension, so a leading space, a trailing space with
    // no ';' and an inner space are refused, as are signs, a 0x prefix, non-hex digits and a line
    // with no digits.
    struct Case {
        const char* line;
        std::int64_t size;  // -1: refused
    } cases[] = {
        {"5", 5}, {"a", 10}, {"1F;ext=1", 31}, {"ff  ; x", 255}, {"ff\t;", 255}, {"7fffffffffffffff", 0x7fffffffffffffff},
        {"0000000000000000000001", 1}, {"0", 0},
        {"zz", -1}, {"-5", -1}, {"+5", -1}, {"0x10", -1}, {"", -1}, {" 5", -1}, {"5 ", -1}, {"1 2", -1},
        {"8000000000000000", -1}, {"ffffffffffffffffff", -1}, {"5g", -1}, {";ext", -1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.line);
        if (tc.size < 0) {
            EXPECT_THROW(TIdHTTPResponseParser::ParseChunkSizeLine(tc.line), EIdHTTPMalformedResponse);
        } else {
            EXPECT_EQ(TIdHTTPResponseParser::ParseChunkSizeLine(tc.line), tc.size);
        }
    }
}

TEST(IdHTTPResponseParser, HostileOrCutResponsesFail)
{
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The expected message also picks the exception class checked below: a close gives
    // EIdConnClosedGracefully, every other case EIdHTTPMalformedResponse.
    struct Case {
        const char* name;
        std::string response;
        std::string message;
    } cases[] = {
        {"close before the status line ends", "HTTP/1.1 200", "Connection Closed Gracefully."},
        {"close before any header line", "HTTP/1.1 200 OK\r\n", "Connection Closed Gracefully."},
        {"close inside a length body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", "Connection Closed Gracefully."},
        {"close inside a chunk", chunkedHead + "a\r\n01234", "Connection Closed Gracefully."},
        {"close before the last chunk", chunkedHead + "5\r\nhello\r\n", "Connection Closed Gracefully."},
        {"close inside the trailer", chunkedHead + "0\r\nX-T: t\r\n", "Connection Closed Gracefully."},
        {"chunk size with junk", chunkedHead + "5\r\nhello\r\nzz\r\n\r\n", "Invalid chunk size line in the response body."},
        {"chunk size with a sign", chunkedHead + "-5\r\n", "Invalid chunk size line in the response body."},
        {"chunk size too large", chunkedHead + "10000000000000000\r\n", "Chunk size too large in the response body."},
        {"chunk data longer than its size", chunkedHead + "3\r\nhello\r\n0\r\n\r\n", "Missing line end after chunk data in the response body."},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         "Conflicting Content-Length values in the response head."},
        {"a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello!", "Conflicting Content-Length values in the response head."},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "Invalid Content-Length in the response head."},
        {"overflowing length", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", "Invalid Content-Length in the response head."},
        {"folded length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 6\r\n\r\nhello", "Invalid Content-Length in the response head."},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        if (tc.message == "Connection Closed Gracefully.")
            EXPECT_EQ(FailureOf<EIdConnClosedGracefully>(tc.response), tc.message);
        else
            EXPECT_EQ(FailureOf<EIdHTTPMalformedResponse>(tc.response), tc.message);
    }
}

TEST(IdHTTPResponseParser, LinesAndHeadsAreBounded)
{
    // A line without end is refused once it passes the limit, before it ends.
    TIdHTTPResponseParser p;
    // With a limit of 100, a line of 101 bytes with no line end must already raise, since no end
    // could make it valid.
    p.MaxLineLength = 100;
    const std::string endless(101, 'a');
    EXPECT_THROW(p.Feed(reinterpret_cast<const std::uint8_t*>(endless.data()), endless.size()), EIdReadLnMaxLineLengthExceeded);

    std::string many = "HTTP/1.1 200 OK\r\n";
    // 256 header lines are one more than the 255 allowed.
    for (int i = 0; i < 256; ++i) many += "X: v\r\n";
    EXPECT_EQ(FailureOf<EIdTooManyHeaderLines>(many + "\r\n"), "Too many header lines: the server sent more than 255.");

    std::string trailers = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n";
    // Trailer lines after the last chunk count against the same limit as header lines.
    for (int i = 0; i < 256; ++i) trailers += "X: v\r\n";
    EXPECT_EQ(FailureOf<EIdTooManyHeaderLines>(trailers + "\r\n"), "Too many header lines: the server sent more than 255.");
}

TEST(IdHTTPResponseParser, HeadCutByTheCloseAfterAHeaderLineEndsThere)
{
    // The close cuts the third header line; the cut line is dropped and the head ends with the
    // last complete one.
    const Parsed r = FeedInPieces("HTTP/1.1 200 OK\r\nServer: s\r\nX-Cut: par", {});
    EXPECT_EQ(r.Status, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.Headers, std::vector<std::string>{"Server: s"});
}
