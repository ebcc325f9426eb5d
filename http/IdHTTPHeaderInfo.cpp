/*
 * Converts between header fields and raw header lines: ProcessHeaders reads RawHeaders into the
 * fields, SetHeaders rebuilds RawHeaders from the fields, and Clear resets every field to its
 * default. Each request and response override runs the entity version first, then handles its own
 * fields, so entity lines come before request-only lines in a rebuilt block. Neither
 * ProcessHeaders sets ContentLength, so after Clear it stays -1 until something else assigns it.
 */
#include "IdHTTPHeaderInfo.h"

#include <cstdio>

// The magnitude is built unsigned against a limit of 2^63 for a negative sign and 2^63-1
// otherwise, so "-9223372036854775808" parses while "9223372036854775808" fails.
bool IdTryStrToInt64(const std::string& s, std::int64_t& value)
{
    std::string t = IdTrim(s);
    if (t.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    // A sign with no digits after it is not a number.
    if (i == t.size()) return false;
    std::uint64_t v = 0;
    const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') return false;
        unsigned d = static_cast<unsigned>(c - '0');
        // Overflow is checked before multiplying. Example with the positive limit and v =
        // 922337203685477580: d = 8 gives (limit-8)/10 = 922337203685477579, so it fails; d = 7
        // gives 922337203685477580, so it passes.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // The unsigned negation wraps to the two's-complement value, so a magnitude of 2^63 becomes
    // the int64 minimum.
    value = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

void TIdEntityHeaderInfo::Clear()
{
    CacheControl.clear();
    CharSet.clear();
    Connection.clear();
    ContentDisposition.clear();
    ContentEncoding.clear();
    ContentLanguage.clear();
    // -1 means no length, so HasContentLength is false after a clear.
    ContentLength = -1;
    ContentRangeUnits.clear();
    ContentRangeStart = ContentRangeEnd = ContentRangeInstanceLength = -1;
    ContentType.clear();
    ContentVersion.clear();
    Date.clear();
    ETag.clear();
    Expires.clear();
    LastModified.clear();
    Pragma.clear();
    TransferEncoding.clear();
    CustomHeaders.Clear();
    RawHeaders.Clear();
}

std::string TIdEntityHeaderInfo::MediaType() const
{
    // With no ';' the find gives npos and substr keeps the whole value.
    return IdLowerCase(IdTrim(ContentType.substr(0, ContentType.find(';'))));
}

void TIdEntityHeaderInfo::ProcessHeaders()
{
    const TIdHeaderList& h = RawHeaders;
    CacheControl = h.Values("Cache-control");
    Connection = h.Values("Connection");
    ContentDisposition = h.Values("Content-Disposition");
    ContentEncoding = h.Values("Content-Encoding");
    ContentLanguage = h.Values("Content-Language");
    ContentVersion = h.Values("Content-Version");
    Date = h.Values("Date");
    ETag = h.Values("ETag");
    Expires = h.Values("Expires");
    LastModified = h.Values("Last-Modified");
    Pragma = h.Values("Pragma");
    TransferEncoding = h.Values("Transfer-Encoding");

    ContentType = h.Values("Content-Type");
    CharSet.clear();
    // "type/subtype; charset=xyz; ..." (the charset value may be quoted)
    std::size_t semi = ContentType.find(';');
    // Every parameter after a ';' is checked, so the last charset parameter wins. Example:
    // "text/html; charset=\"utf-8\"" gives CharSet utf-8.
    while (semi != std::string::npos) {
        std::size_t next = ContentType.find(';', semi + 1);
        std::string param = IdTrim(ContentType.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
        std::size_t eq = param.find('=');
        if (eq != std::string::npos && IdSameText(IdTrim(param.substr(0, eq)), "charset")) {
            CharSet = IdTrim(param.substr(eq + 1));
            // Quotes are removed only when both ends are quotes.
            if (CharSet.size() >= 2 && CharSet.front() == '"' && CharSet.back() == '"') CharSet = CharSet.substr(1, CharSet.size() - 2);
        }
        semi = next;
    }

    // ContentLength is not taken from the lines here: it frames the body, so the response parser
    // validates it once (TIdHTTPResponseParser::ParseContentLength) and the client sets it.

    // "bytes 0-499/1234" (start, end or length may be "*")
    ContentRangeUnits.clear();
    ContentRangeStart = ContentRangeEnd = ContentRangeInstanceLength = -1;
    std::string range = h.Values("Content-Range");
    // Example "bytes 0-499/1234" gives units "bytes", start 0, end 499 and length 1234. A "*" or
    // junk fails IdTryStrToInt64 and leaves that part at -1, and so does a value with no blank.
    if (!range.empty()) {
        std::size_t blank = range.find(' ');
        ContentRangeUnits = IdTrim(range.substr(0, blank));
        std::string rest = blank == std::string::npos ? std::string() : range.substr(blank + 1);
        std::size_t dash = rest.find('-');
        std::size_t slash = rest.find('/');
        std::int64_t v;
        if (dash != std::string::npos && IdTryStrToInt64(rest.substr(0, dash), v)) ContentRangeStart = v;
        if (dash != std::string::npos && IdTryStrToInt64(rest.substr(dash + 1, slash == std::string::npos ? std::string::npos : slash - dash - 1), v))
            ContentRangeEnd = v;
        if (slash != std::string::npos && IdTryStrToInt64(rest.substr(slash + 1), v)) ContentRangeInstanceLength = v;
    }
}

void TIdEntityHeaderInfo::SetHeaders()
{
    TIdHeaderList& h = RawHeaders;
    h.Clear();
    // Empty fields write no line, so a cleared field never sends an empty header.
    auto add = [&h](const char* name, const std::string& value) {
        if (!value.empty()) h.AddValue(name, value);
    };
    add("Connection", Connection);
    add("Content-Version", ContentVersion);
    add("Content-Disposition", ContentDisposition);
    add("Content-Encoding", ContentEncoding);
    add("Content-Language", ContentLanguage);
    // CharSet is sent only as a parameter of a non-empty ContentType; on its own it writes
    // nothing.
    if (!ContentType.empty()) add("Content-Type", CharSet.empty() ? ContentType : ContentType + "; charset=" + CharSet);
    if (ContentLength >= 0) add("Content-Length", std::to_string(ContentLength));
    add("Cache-control", CacheControl);
    add("Date", Date);
    add("ETag", ETag);
    add("Expires", Expires);
    add("Pragma", Pragma);
    add("Transfer-Encoding", TransferEncoding);
    // Custom lines are copied as they stand, after all standard entity lines.
    for (const std::string& line : CustomHeaders.Lines()) h.Add(line);
}

void TIdRequestHeaderInfo::Clear()
{
    TIdEntityHeaderInfo::Clear();
    // Accept and RangesUnits go back to their member defaults rather than to empty.
    Accept = "text/html, */*";
    AcceptCharSet.clear();
    AcceptEncoding.clear();
    AcceptLanguage.clear();
    From.clear();
    Host.clear();
    MethodOverride.clear();
    ProxyConnection.clear();
    Referer.clear();
    UserAgent.clear();
    Username.clear();
    Password.clear();
    RangesUnits = "bytes";
    Ranges.clear();
}

void TIdRequestHeaderInfo::SetHeaders()
{
    TIdEntityHeaderInfo::SetHeaders();
    TIdHeaderList& h = RawHeaders;
    auto add = [&h](const char* name, const std::string& value) {
        if (!value.empty()) h.AddValue(name, value);
    };
    add("Proxy-Connection", ProxyConnection);
    add("Host", Host);
    add("Accept", Accept);
    add("Accept-Charset", AcceptCharSet);
    add("Accept-Encoding", AcceptEncoding);
    add("Accept-Language", AcceptLanguage);
    add("From", From);
    add("Referer", Referer);
    add("User-Agent", UserAgent);
    // Example: Ranges {"0-99", "500-"} gives "Range: bytes=0-99,500-".
    if (!Ranges.empty()) {
        std::string value = RangesUnits + "=";
        for (std::size_t i = 0; i < Ranges.size(); ++i) value += (i ? "," : "") + Ranges[i];
        h.AddValue("Range", value);
    }
    // In a request, the entity's LastModified field is sent as the conditional If-Modified-Since.
    add("If-Modified-Since", LastModified);
    add("X-HTTP-Method-Override", MethodOverride);
}

void TIdResponseHeaderInfo::Clear()
{
    TIdEntityHeaderInfo::Clear();
    AcceptRanges.clear();
    Location.clear();
    ProxyConnection.clear();
    Server.clear();
    WWWAuthenticate.clear();
    ProxyAuthenticate.clear();
}

void TIdResponseHeaderInfo::ProcessHeaders()
{
    TIdEntityHeaderInfo::ProcessHeaders();
    AcceptRanges = RawHeaders.Values("Accept-Ranges");
    Location = RawHeaders.Values("Location");
    ProxyConnection = RawHeaders.Values("Proxy-Connection");
    Server = RawHeaders.Values("Server");
    // The authenticate headers are kept as lists of values rather than as one string.
    WWWAuthenticate = RawHeaders.Extract("WWW-Authenticate");
    ProxyAuthenticate = RawHeaders.Extract("Proxy-Authenticate");
}
