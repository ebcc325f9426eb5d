// Header lists (lookup, unfolding, folding, replacement) and the small parsers of the head.
#include <gtest/gtest.h>

#include "http/IdHTTP.h"

TEST(IdHeaderList, LooksUpTheFirstLineAnyCaseAndUnfoldsIt)
{
    TIdHeaderList h;
    // The continuation lines starting with a tab or blank belong to the X-Multi line before them,
    // and the lowercase x-multi is a second header of the same name.
    for (const char* line : {"Content-Type:  text/plain ", "X-Multi: one,", "\ttwo", "  three", "x-multi: second", "Empty:"})
        h.Add(line);
    EXPECT_EQ(h.Values("content-type"), "text/plain");
    // Unfolding joins each continuation with one blank, so "one," then "two" then "three" give
    // "one, two three". Only the first matching header counts.
    EXPECT_EQ(h.Values("X-MULTI"), "one, two three");
    // Extract returns every header of that name in order, each one unfolded.
    EXPECT_EQ(h.Extract("x-multi"), (std::vector<std::string>{"one, two three", "second"}));
    EXPECT_EQ(h.Values("Empty"), "");
    EXPECT_TRUE(h.HasName("empty"));
    EXPECT_FALSE(h.HasName("two"));  // continuation lines are no names
}

TEST(IdHeaderList, SetValueReplacesInPlaceWithItsContinuations)
{
    TIdHeaderList h;
    for (const char* line : {"A: 1", "B: 2", " 2b", "C: 3"}) h.Add(line);
    // The B line and its continuation " 2b" collapse into one line at the same position, with the
    // name spelled as passed.
    h.SetValue("b", "new");
    EXPECT_EQ(h.Lines(), (std::vector<std::string>{"A: 1", "b: new", "C: 3"}));
    // An absent name is appended at the end.
    h.SetValue("D", "4");
    EXPECT_EQ(h.Lines().back(), "D: 4");
    // An empty value removes the header instead of writing "A: ".
    h.SetValue("A", "");
    EXPECT_EQ(h.Lines(), (std::vector<std::string>{"b: new", "C: 3", "D: 4"}));
}

TEST(IdHeaderList, FoldsLongLinesAndUnfoldsThemBack)
{
    std::string value;
    // Every third token, starting with i = 0, ends in a comma and the rest end in a blank, so the
    // fold has many break points. pop_back drops the last separator.
    for (int i = 0; i < 300; ++i) value += "token" + std::to_string(i) + (i % 3 ? " " : ",");
    value.pop_back();
    TIdHeaderList h;
    h.AddValue("X-Long", value);
    ASSERT_GT(h.Count(), 1u);
    for (const std::string& line : h.Lines()) EXPECT_LE(line.size(), TIdHeaderList::FoldLength);
    for (std::size_t i = 1; i < h.Count(); ++i) EXPECT_EQ(h[i][0], ' ');
    // Unfolding joins with one blank: the same tokens in the same order.
    std::string unfolded = h.Values("X-Long");
    // Blanks are stripped before comparing because folding may move or merge them, while the
    // tokens must survive.
    auto squeeze = [](std::string s) {
        std::string out;
        for (char c : s)
            if (c != ' ') out += c;
        return out;
    };
    EXPECT_EQ(squeeze(unfolded), squeeze(value));

    // A line with nowhere to break goes out whole.
    TIdHeaderList unbreakable;
    // 3000 letters with no blank or comma give no break point, so the line stays longer than
    // FoldLength.
    unbreakable.AddValue("X", std::string(3000, 'a'));
    EXPECT_EQ(unbreakable.Count(), 1u);
}

TEST(IdHTTPHead, ParsesStatusAndEntityFields)
{
    TIdHTTP http;
    struct Case {
        const char* status;
        int code;
    } codes[] = {{"HTTP/1.1 200 OK", 200}, {"HTTP/1.0   404 Not Found", 404}, {"HTTP/1.1 2x0 OK", -1}, {"HTTP/1.1", -1},
                 {"HTTP/1.1 99999999999 Big", -1}, {"", -1}};
    for (const Case& tc : codes) {
        // Each failure is labelled with the status text under test.
        SCOPED_TRACE(tc.status);
        http.Response.ResponseText = tc.status;
        EXPECT_EQ(http.Response.ResponseCode(), tc.code);
    }

    TIdHTTPResponse& r = http.Response;
    r.Clear();
    for (const char* line : {"Content-Type: text/HTML; Charset=\"UTF-8\"", "Content-Range: bytes 10-19/100",
                             "Location: /x", "WWW-Authenticate: Basic", "WWW-Authenticate: Digest"})
        r.RawHeaders.Add(line);
    // The media type is lowercased while the unquoted charset keeps its case. "10-19/100" splits
    // into start, end and instance length. Both WWW-Authenticate headers are kept.
    r.ProcessHeaders();
    EXPECT_EQ(r.MediaType(), "text/html");
    EXPECT_EQ(r.CharSet, "UTF-8");
    EXPECT_EQ(r.ContentRangeUnits, "bytes");
    EXPECT_EQ(r.ContentRangeStart, 10);
    EXPECT_EQ(r.ContentRangeEnd, 19);
    EXPECT_EQ(r.ContentRangeInstanceLength, 100);
    EXPECT_EQ(r.Location, "/x");
    EXPECT_EQ(r.WWWAuthenticate.size(), 2u);

}

TEST(IdHTTPHead, RequestLinesComeInTheirFixedOrder)
{
    TIdHTTPRequest r;
    r.UserAgent = "UA";
    r.Host = "h";
    r.AcceptEncoding = "identity";
    r.Referer = "ref";
    r.ContentType = "text/plain";
    r.CharSet = "utf-8";
    r.ContentLength = 0;
    r.Ranges = {"0-99", "200-"};
    r.CustomHeaders.Add("X-Custom: c");
    r.Connection = "keep-alive";
    // SetHeaders writes the lines in its own order whatever order the fields were set in. The
    // charset is appended to Content-Type, and a length of 0 is still written. Custom lines sit
    // after Content-Length, and Accept appears with a value although the test never sets it.
    // Ranges are joined by commas after "bytes=".
    r.SetHeaders();
    EXPECT_EQ(r.RawHeaders.Lines(),
              (std::vector<std::string>{"Connection: keep-alive", "Content-Type: text/plain; charset=utf-8", "Content-Length: 0",
                                        "X-Custom: c", "Host: h", "Accept: text/html, */*", "Accept-Encoding: identity",
                                        "Referer: ref", "User-Agent: UA", "Range: bytes=0-99,200-"}));
}
