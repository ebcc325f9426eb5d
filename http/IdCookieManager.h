#pragma once
// The HTTP client's cookie store. Cookies live in memory only and are keyed by name alone: a
// new cookie replaces a stored one of the same name whatever its domain or path.
//
// Taken in from "Set-Cookie" (TIdCookieRFC2109) and "Set-Cookie2" (TIdCookieRFC2965) values:
//   cookie    = name "=" value *( ";" attribute )
//   attribute = "Domain=" d | "Path=" p | "Expires=" date | "Max-Age=" seconds | "Secure"
//             | "HttpOnly" | "Version=" v | "Comment=" c | "Port" ["=" list] | other (ignored)
// Several cookies may share one header value, separated by commas (a comma inside an Expires
// date does not separate).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TIdURI;
class TIdHeaderList;

class TIdCookieRFC2109 {
public:
    virtual ~TIdCookieRFC2109() = default;
    virtual bool IsRFC2965() const { return false; }

    std::string Name;
    std::string Value;
    std::string Domain;
    std::string Path;
    bool HasExpires = false;
    std::int64_t Expires = 0;  // seconds since 1970 (UTC), when HasExpires
    bool Secure = false;
    bool HttpOnly = false;
    std::string Comment;
    std::string Version;
};

class TIdCookieRFC2965 : public TIdCookieRFC2109 {
public:
    bool IsRFC2965() const override { return true; }
    int RequestPort = 80;    // port of the request that set it
    std::string PortList;    // the "Port" attribute as received
};

class TIdCookieManager {
public:
    // Takes in the cookies of one response to the request for uri. Missing attributes default
    // from the request: domain = request host (a "." put in front when the host alone fails the
    // domain check), path = request path without its final "/". A cookie whose domain fails the
    // check, or does not match the request host, is discarded. A Set-Cookie2 cookie removes a
    // Set-Cookie cookie of the same name received in the same response.
    void AddServerCookies(const std::vector<std::string>& setCookie, const std::vector<std::string>& setCookie2,
                          const TIdURI& uri);
    // Drops expired cookies, then appends the request lines for uri: one "Cookie" line
    // ("Cookie2" for an RFC 2965 cookie) per matching cookie with a value, and, when any was
    // sent and none was RFC 2965, a line "Cookie2: $Version=\"1\"".
    void GenerateClientCookies(const TIdURI& uri, TIdHeaderList& headers);

    // A cookie whose name "=" value is longer than this, or holds a control character, is not
    // stored (the common limit of user agents).
    static constexpr std::size_t kMaxCookieSize = 4096;
    // The name "=" value texts sent with one request add up to at most this; the stored order
    // decides which go first. Servers commonly refuse request heads beyond 8 to 32 KiB.
    static constexpr std::size_t kMaxCookieBytesPerRequest = 8192;

    std::size_t Count();
    // A copy of the stored cookie of that name, or null.
    std::unique_ptr<TIdCookieRFC2109> CookieByName(const std::string& name);

    // Clock used for expiry (seconds since 1970); tests may replace it.
    std::int64_t (*Now)() = DefaultNow;

    static std::vector<std::string> SplitCookies(const std::string& headerValue);
    // Netscape rule: a domain needs at least two dots when its last label is one of COM, EDU,
    // NET, ORG, GOV, MIL, INT, and three otherwise.
    static bool DomainIsValid(const std::string& domain);
    // host equals domain, or ends with it (a "." put in front of the domain when missing).
    static bool DomainMatches(const std::string& host, const std::string& domain);
    // RFC 1123, RFC 850 and asctime dates, GMT; -1 when the text is no date.
    static std::int64_t ParseCookieDate(const std::string& text);
    static std::int64_t DefaultNow();

private:
    std::unique_ptr<TIdCookieRFC2109> ParseCookie(const std::string& text, bool rfc2965, const TIdURI& uri);

    std::mutex FLock;
    std::vector<std::unique_ptr<TIdCookieRFC2109>> FCookies;
};
