/*
 * Parses Set-Cookie and Set-Cookie2 values into cookie objects, keeps them in one store guarded by
 * FLock, and writes matching ones back as request headers. AddServerCookies splits each header
 * value, parses every cookie against the request URI outside the lock, then merges by name under
 * it. GenerateClientCookies purges expired entries, then picks cookies by domain, path, Secure and
 * a byte cap. Times are seconds since the Unix epoch, read through Now().
 */
#include "IdCookieManager.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "IdHeaderList.h"
#include "IdURI.h"

namespace {
// Compares the first characters of s with prefix through IdSameText; a shorter s never matches.
bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    std::size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && IdSameText(s.substr(0, n), prefix);
}

// A cookie travels back in a request line of its own: one larger than kMaxCookieSize, or one
// whose name or value holds a control character (a line break would split the request head),
// is not kept.
// pair is the "name=value" text as received: the trimming of name and value must not hide a
// control character at their ends. Blanks and tabs around the pair are allowed.
bool IsStorable(const std::string& pair, const std::string& name, const std::string& value)
{
    // The +1 counts the '=' joining name and value, the form in which the cookie is later sent.
    if (name.size() + 1 + value.size() > TIdCookieManager::kMaxCookieSize) return false;
    const std::size_t first = pair.find_first_not_of(" \t");
    const std::size_t last = pair.find_last_not_of(" \t");
    // The first guard leaves an all-blank pair unscanned, since last would then be npos too.
    for (std::size_t i = first; first != std::string::npos && i <= last; ++i) {
        const auto c = static_cast<unsigned char>(pair[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Decimal only, with an optional sign and trimmed blanks. The bound check stops before v*10+9
// could pass INT64_MAX, so overlong values fail instead of wrapping. On failure out is left
// untouched.
bool ParseInt64(const std::string& s, std::int64_t& out)
{
    std::string t = IdTrim(s);
    if (t.empty()) return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        if (v > (INT64_MAX - 9) / 10) return false;
        v = v * 10 + (t[i] - '0');
    }
    out = t[0] == '-' ? -v : v;
    return true;
}
}  // namespace

std::int64_t TIdCookieManager::DefaultNow()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Splits at commas outside double quotes, except where the current attribute is an Expires holding
// only letters. In "a=1; Expires=Wed, ..., b=2" the text before the first comma is "Expires=Wed",
// so that comma is kept and only the later one ends the cookie.
std::vector<std::string> TIdCookieManager::SplitCookies(const std::string& value)
{
    std::vector<std::string> out;
    std::size_t start = 0;       // start of the current cookie
    std::size_t attrStart = 0;   // start of the current attribute
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';') {
            attrStart = i + 1;
        } else if (c == ',') {
            // "Expires=Wed, 09 Jun 2021 ...": a comma right after the weekday is part of the date.
            std::string attr = IdTrim(value.substr(attrStart, i - attrStart));
            if (StartsWithNoCase(attr, "expires=")) {
                std::string date = IdTrim(attr.substr(8));
                bool weekdayOnly = !date.empty();
                for (char d : date) weekdayOnly = weekdayOnly && std::isalpha(static_cast<unsigned char>(d));
                if (weekdayOnly) continue;
            }
            std::string cookie = IdTrim(value.substr(start, i - start));
            if (!cookie.empty()) out.push_back(cookie);
            start = attrStart = i + 1;
        }
    }
    std::string cookie = IdTrim(value.substr(start));
    if (!cookie.empty()) out.push_back(cookie);
    return out;
}

// Counts every dot, a leading one included: the top-level names in kSpecial need two, any other
// three. So ".example.com" (two dots, COM) passes and "example.com" (one) fails.
bool TIdCookieManager::DomainIsValid(const std::string& domain)
{
    if (domain.empty()) return false;
    std::size_t dots = 0;
    for (char c : domain) dots += c == '.';
    std::size_t lastDot = domain.rfind('.');
    std::string last = IdUpperCase(lastDot == std::string::npos ? domain : domain.substr(lastDot + 1));
    static const char* const kSpecial[] = {"COM", "EDU", "NET", "ORG", "GOV", "MIL", "INT"};
    bool special = false;
    for (const char* s : kSpecial) special = special || last == s;
    return dots >= (special ? 2u : 3u);
}

// Matches when host equals domain with or without its leading dot, or is longer and ends with the
// dotted domain. With domain "example.com", "a.example.com" matches, but "myexample.com" does not,
// lacking the dot.
bool TIdCookieManager::DomainMatches(const std::string& host, const std::string& domain)
{
    if (domain.empty()) return false;
    if (IdSameText(host, domain)) return true;
    std::string dotted = domain[0] == '.' ? domain : "." + domain;
    if (IdSameText(host, dotted.substr(1))) return true;
    return host.size() > dotted.size() && IdSameText(host.substr(host.size() - dotted.size()), dotted);
}

// Splits at blanks, tabs, commas and hyphens and places tokens in any order. A token with ':' is
// the time, which needs hour and minute. The first number of at most two digits is the day and the
// next number the year. A word is a month when its first three letters name one; other words are
// dropped. Returns -1 when a token cannot be placed.
std::int64_t TIdCookieManager::ParseCookieDate(const std::string& text)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == '\t')) ++i;
        std::size_t b = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == '\t')) ++i;
        std::string tok = text.substr(b, i - b);
        if (tok.empty()) continue;
        if (tok.find(':') != std::string::npos) {
            if (std::sscanf(tok.c_str(), "%2d:%2d:%2d", &hour, &minute, &second) < 2) return -1;
        } else if (std::isdigit(static_cast<unsigned char>(tok[0]))) {
            for (char c : tok)
                if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
            if (tok.size() > 4) return -1;
            int v = std::atoi(tok.c_str());
            if (day < 0 && tok.size() <= 2) day = v;
            else if (year < 0) year = tok.size() <= 2 ? (v < 70 ? 2000 + v : 1900 + v) : v;
            else return -1;
        } else if (tok.size() >= 3) {
            std::string m = IdLowerCase(tok.substr(0, 3));
            for (int k = 0; k < 12 && month < 0; ++k)
                if (m == kMonths[k]) month = k;
        }
    }
    // hour starts at -1, so a date without a time token is rejected. minute and second default to
    // 0, and second may be 60.
    if (day < 1 || day > 31 || month < 0 || year < 1601 || hour < 0 || hour > 23 || minute > 59 || second > 60) return -1;
    // The date as UTC, the way timegm counts it (a 31st of a shorter month runs into the next).
    using namespace std::chrono;
    // Adding day-1 days to the first of the month makes a 31 in a 30-day month fall on the next
    // month's first day instead of failing.
    const sys_days date = sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month + 1)}, std::chrono::day{1}}} +
                          days{day - 1};
    return static_cast<std::int64_t>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

// Returns null when the first name=value pair has an empty name or is not storable, or when the
// final domain fails DomainIsValid or does not cover the request host.
std::unique_ptr<TIdCookieRFC2109> TIdCookieManager::ParseCookie(const std::string& text, bool rfc2965, const TIdURI& uri)
{
    std::unique_ptr<TIdCookieRFC2109> cookie;
    if (rfc2965) {
        auto c = std::make_unique<TIdCookieRFC2965>();
        std::int64_t port = 0;
        // A port that is missing, not numeric or outside 1..65535 is recorded as 80.
        c->RequestPort = ParseInt64(uri.Port, port) && port > 0 && port < 65536 ? static_cast<int>(port) : 80;
        cookie = std::move(c);
    } else {
        cookie = std::make_unique<TIdCookieRFC2109>();
    }

    bool hasDomain = false, hasPath = false, hasMaxAge = false;
    std::int64_t maxAge = 0;
    std::size_t pos = 0;
    bool first = true;
    // The <= lets the last part, after the final ';' or the whole text when there is none, be
    // read; pos then passes size and ends the loop.
    while (pos <= text.size()) {
        std::size_t semi = text.find(';', pos);
        if (semi == std::string::npos) semi = text.size();
        std::string part = text.substr(pos, semi - pos);
        pos = semi + 1;
        std::size_t eq = part.find('=');
        std::string name = IdTrim(part.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : IdTrim(part.substr(eq + 1));
        if (first) {
            first = false;
            if (name.empty() || !IsStorable(part, name, value)) return nullptr;
            cookie->Name = name;
            cookie->Value = value;
            continue;
        }
        // Attribute names are compared ignoring case. Unknown ones, and Port on a Set-Cookie
        // cookie, are ignored.
        if (IdSameText(name, "domain") && !value.empty()) {
            cookie->Domain = value;
            hasDomain = true;
        } else if (IdSameText(name, "path")) {
            cookie->Path = value;
            hasPath = true;
        } else if (IdSameText(name, "expires")) {
            std::int64_t t = ParseCookieDate(value);
            if (t != -1) {
                cookie->HasExpires = true;
                cookie->Expires = t;
            }
        } else if (IdSameText(name, "max-age")) {
            // Each Max-Age resets hasMaxAge, so an unparseable later Max-Age cancels an earlier
            // valid one.
            hasMaxAge = ParseInt64(value, maxAge);
        } else if (IdSameText(name, "secure")) {
            cookie->Secure = true;
        } else if (IdSameText(name, "httponly")) {
            cookie->HttpOnly = true;
        } else if (IdSameText(name, "version")) {
            cookie->Version = value;
        } else if (IdSameText(name, "comment")) {
            cookie->Comment = value;
        } else if (IdSameText(name, "port") && rfc2965) {
            static_cast<TIdCookieRFC2965&>(*cookie).PortList = value;
        }
    }
    if (hasMaxAge) {
        // Max-Age wins over Expires; zero or less expires the cookie at once.
        const std::int64_t now = Now();
        cookie->HasExpires = true;
        // Saturates at INT64_MAX: now + maxAge is taken only when it fits.
        cookie->Expires = maxAge <= 0 ? now - 1 : (maxAge > INT64_MAX - now ? INT64_MAX : now + maxAge);
    }

    if (!hasPath) {
        // The default path is the request's folder without one trailing slash: "/app/" gives
        // "/app", which GenerateClientCookies then matches as a prefix.
        cookie->Path = uri.Path;
        if (!cookie->Path.empty() && cookie->Path.back() == '/') cookie->Path.pop_back();
    }
    if (!hasDomain) {
        cookie->Domain = uri.Host;
        // A bare host failing DomainIsValid gets a leading dot. "example.com" becomes
        // ".example.com", which passes and still matches that host through DomainMatches.
        if (!cookie->Domain.empty() && cookie->Domain[0] != '.' && !DomainIsValid(cookie->Domain))
            cookie->Domain = "." + cookie->Domain;
    } else if (!DomainIsValid(cookie->Domain) && cookie->Domain[0] != '.') {
        cookie->Domain = "." + cookie->Domain;
    }
    if (!DomainIsValid(cookie->Domain)) return nullptr;
    // A server may set cookies for its own domain only.
    if (!DomainMatches(uri.Host, cookie->Domain)) return nullptr;
    return cookie;
}

void TIdCookieManager::AddServerCookies(const std::vector<std::string>& setCookie,
                                        const std::vector<std::string>& setCookie2, const TIdURI& uri)
{
    std::vector<std::unique_ptr<TIdCookieRFC2109>> received;
    for (const std::string& value : setCookie)
        for (const std::string& text : SplitCookies(value))
            if (auto c = ParseCookie(text, false, uri)) received.push_back(std::move(c));
    std::vector<std::unique_ptr<TIdCookieRFC2109>> received2;
    for (const std::string& value : setCookie2)
        for (const std::string& text : SplitCookies(value))
            if (auto c = ParseCookie(text, true, uri)) received2.push_back(std::move(c));
    // A Set-Cookie2 cookie drops any Set-Cookie cookie of the same name from this response; the
    // reset entries are skipped in the merge below.
    for (const auto& c2 : received2)
        for (auto& c : received)
            if (c && c->Name == c2->Name) c.reset();
    for (auto& c : received2) received.push_back(std::move(c));

    std::lock_guard<std::mutex> lock(FLock);
    for (auto& c : received) {
        if (!c) continue;
        bool replaced = false;
        // The store is keyed by name only. A new cookie takes the slot of the stored one with that
        // name, whatever its domain or path; otherwise it is appended.
        for (auto& stored : FCookies) {
            if (stored->Name == c->Name) {
                stored = std::move(c);
                replaced = true;
                break;
            }
        }
        if (!replaced) FCookies.push_back(std::move(c));
    }
}

void TIdCookieManager::GenerateClientCookies(const TIdURI& uri, TIdHeaderList& headers)
{
    std::lock_guard<std::mutex> lock(FLock);
    const std::int64_t now = Now();
    std::erase_if(FCookies, [now](const auto& c) { return c->HasExpires && c->Expires < now; });

    const std::string requestPath = uri.Path + uri.Document;
    const bool https = IdSameText(uri.Protocol, "https");
    bool anySent = false, any2965 = false;
    std::size_t total = 0;
    for (const auto& c : FCookies) {
        if (c->Value.empty() || !DomainMatches(uri.Host, c->Domain)) continue;
        if (c->Path.size() > requestPath.size() || !IdSameText(requestPath.substr(0, c->Path.size()), c->Path)) continue;
        if (c->Secure && !https) continue;
        // Cookies that would take the request past the cap stay behind (the first ones stored go).
        const std::size_t size = c->Name.size() + 1 + c->Value.size();
        // A cookie that would pass kMaxCookieBytesPerRequest is skipped, but later, smaller ones
        // may still fit.
        if (total + size > kMaxCookieBytesPerRequest) continue;
        total += size;
        headers.AddValue(c->IsRFC2965() ? "Cookie2" : "Cookie", c->Name + "=" + c->Value);
        anySent = true;
        any2965 = any2965 || c->IsRFC2965();
    }
    // When only Set-Cookie cookies were sent, a Cookie2 header announcing version 1 is added.
    if (anySent && !any2965) headers.AddValue("Cookie2", "$Version=\"1\"");
}

std::size_t TIdCookieManager::Count()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCookies.size();
}

// Returns a copy of the stored cookie's dynamic type, so the caller owns it and the store is never
// reached outside FLock. Returns null when no name matches exactly, case included.
std::unique_ptr<TIdCookieRFC2109> TIdCookieManager::CookieByName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto& c : FCookies) {
        if (c->Name != name) continue;
        if (c->IsRFC2965()) return std::make_unique<TIdCookieRFC2965>(static_cast<const TIdCookieRFC2965&>(*c));
        return std::make_unique<TIdCookieRFC2109>(*c);
    }
    return nullptr;
}
