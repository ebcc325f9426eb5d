// The cookie store: splitting, attributes and defaults, the domain rules, the name-keyed
// replacement and the request lines.
#include <gtest/gtest.h>

#include "http/IdCookieManager.h"
#include "http/IdHeaderList.h"
#include "http/IdURI.h"

namespace {
// Injected as the manager's clock, so that Max-Age and Expires are judged against one known
// instant; for example, Max-Age=60 must give FixedNow() + 60.
std::int64_t FixedNow()
{
    return 1700000000;  // 2023-11-14 22:13:20 UTC
}

// Collects the request lines for a URL in a fresh header list; making them also drops expired
// cookies from the store, as a later test shows.
std::vector<std::string> Lines(TIdCookieManager& m, const std::string& url)
{
    TIdHeaderList h;
    m.GenerateClientCookies(TIdURI(url), h);
    return h.Lines();
}
}  // namespace

TEST(IdCookieManager, SplitsHeaderValuesIntoCookies)
{
    // A comma ends a cookie only outside an Expires date and outside quotes; a text of only blanks
    // gives no cookies.
    EXPECT_EQ(TIdCookieManager::SplitCookies("a=1; Path=/, b=2; Expires=Wed, 09 Jun 2021 10:18:14 GMT, c=\"x,y\""),
              (std::vector<std::string>{"a=1; Path=/", "b=2; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "c=\"x,y\""}));
    EXPECT_EQ(TIdCookieManager::SplitCookies("  "), std::vector<std::string>{});
}

TEST(IdCookieManager, ParsesTheThreeDateForms)
{
    // All three date forms must give the same seconds; text that is not a date, or day 32, gives
    // -1.
    const std::int64_t t = 1623233894;  // 2021-06-09 10:18:14 UTC
    EXPECT_EQ(TIdCookieManager::ParseCookieDate("Wed, 09 Jun 2021 10:18:14 GMT"), t);
    EXPECT_EQ(TIdCookieManager::ParseCookieDate("Wednesday, 09-Jun-21 10:18:14 GMT"), t);
    EXPECT_EQ(TIdCookieManager::ParseCookieDate("Wed Jun  9 10:18:14 2021"), t);
    EXPECT_EQ(TIdCookieManager::ParseCookieDate("not a date"), -1);
    EXPECT_EQ(TIdCookieManager::ParseCookieDate("Wed, 32 Jun 2021 10:18:14 GMT"), -1);
}

TEST(IdCookieManager, DomainRules)
{
    // Going by the cases, a domain is valid when it starts with a dot and has a further dot after
    // it, or when it is an IPv4 address; a bare top-level name and ".localhost" fail.
    struct Case {
        const char* domain;
        bool valid;
    } checks[] = {{".example.com", true}, {"example.com", false}, {".com", false}, {"a.b.example", false},
                  {".a.b.example", true}, {"127.0.0.1", true}, {".localhost", false}};
    for (const Case& tc : checks) {
        SCOPED_TRACE(tc.domain);
        EXPECT_EQ(TIdCookieManager::DomainIsValid(tc.domain), tc.valid);
    }
    // Matching ignores case and the leading dot, and a host equal to the dotted domain matches; a
    // host that merely ends in the same letters ("badexample.com") does not.
    EXPECT_TRUE(TIdCookieManager::DomainMatches("www.example.com", ".example.com"));
    EXPECT_TRUE(TIdCookieManager::DomainMatches("WWW.Example.com", "example.com"));
    EXPECT_TRUE(TIdCookieManager::DomainMatches("example.com", ".example.com"));
    EXPECT_FALSE(TIdCookieManager::DomainMatches("badexample.com", ".example.com"));
    EXPECT_FALSE(TIdCookieManager::DomainMatches("example.org", ".example.com"));
}

TEST(IdCookieManager, TakesInCookiesWithDefaultsFromTheRequest)
{
    TIdCookieManager m;
    m.Now = FixedNow;
    TIdURI uri("http://update.tavisto.com/tvupdate/UPDATEQZ.txt");
    // A cookie with no Domain takes the request host, and one with no Path takes the request path
    // up to its last slash, "/tvupdate"; a Domain given without a leading dot is stored with one.
    m.AddServerCookies({"sid=1", "wide=2; Domain=tavisto.com; Path=/; Secure",
                        "foreign=3; Domain=.other.com", "tld=4; Domain=.com"},
                       {}, uri);
    EXPECT_EQ(m.Count(), 2u);  // the foreign and the top-level-domain cookies are refused
    auto sid = m.CookieByName("sid");
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(sid->Domain, "update.tavisto.com");
    EXPECT_EQ(sid->Path, "/tvupdate");
    EXPECT_FALSE(sid->HasExpires);
    auto wide = m.CookieByName("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->Domain, ".tavisto.com");
    EXPECT_TRUE(wide->Secure);

    // Path prefix (any case) and the secure flag decide what goes out.
    EXPECT_EQ(Lines(m, "http://update.tavisto.com/TVUPDATE/1.zip"),
              (std::vector<std::string>{"Cookie: sid=1", "Cookie2: $Version=\"1\""}));
    // Over https the Secure cookie goes along too; the path prefix is compared without case, and a
    // request that takes no cookie gets no Cookie2 line either.
    EXPECT_EQ(Lines(m, "https://update.tavisto.com/tvupdate/1.zip"),
              (std::vector<std::string>{"Cookie: sid=1", "Cookie: wide=2", "Cookie2: $Version=\"1\""}));
    EXPECT_EQ(Lines(m, "http://update.tavisto.com/other/1.zip"), std::vector<std::string>{});
    EXPECT_EQ(Lines(m, "http://elsewhere.example/tvupdate/1.zip"), std::vector<std::string>{});
}

TEST(IdCookieManager, StoreIsKeyedByNameAndDropsExpiredCookies)
{
    TIdCookieManager m;
    m.Now = FixedNow;
    TIdURI uri("http://127.0.0.1/a/b");
    // "n" is set twice, and the second value replaces the first even though its Path differs;
    // "old" already expired before FixedNow.
    m.AddServerCookies({"n=first; Path=/a", "keep=1; Max-Age=60", "old=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT"}, {}, uri);
    m.AddServerCookies({"n=second; Path=/"}, {}, uri);
    EXPECT_EQ(m.CookieByName("n")->Value, "second");
    EXPECT_EQ(m.CookieByName("n")->Path, "/");
    EXPECT_EQ(m.CookieByName("keep")->Expires, FixedNow() + 60);
    EXPECT_EQ(Lines(m, "http://127.0.0.1/a/b"),
              (std::vector<std::string>{"Cookie: n=second", "Cookie: keep=1", "Cookie2: $Version=\"1\""}));
    EXPECT_EQ(m.CookieByName("old"), nullptr);  // expired: dropped when the lines were made

    // Max-Age=0 ends "keep" at once, and a cookie with an empty value is not sent.
    m.AddServerCookies({"keep=1; Max-Age=0", "empty="}, {}, uri);
    EXPECT_EQ(Lines(m, "http://127.0.0.1/a/b"), (std::vector<std::string>{"Cookie: n=second", "Cookie2: $Version=\"1\""}));
}

TEST(IdCookieManager, SetCookie2WinsOverSetCookieOfTheSameName)
{
    TIdCookieManager m;
    m.Now = FixedNow;
    TIdURI uri("http://127.0.0.1:8080/");
    // The Set-Cookie2 "a" replaces the Set-Cookie one of the same name and goes out on a Cookie2
    // line with its Port kept, while the plain "b" stays on a Cookie line.
    m.AddServerCookies({"a=old", "b=plain"}, {"a=new; Version=1; Port=\"8080\""}, uri);
    auto a = m.CookieByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsRFC2965());
    EXPECT_EQ(a->Value, "new");
    EXPECT_EQ(static_cast<TIdCookieRFC2965&>(*a).RequestPort, 8080);
    EXPECT_EQ(Lines(m, "http://127.0.0.1:8080/x"), (std::vector<std::string>{"Cookie: b=plain", "Cookie2: a=new"}));
}

TEST(IdCookieManager, OversizedOrControlCharacterCookiesAreNeitherStoredNorSent)
{
    TIdCookieManager m;
    m.Now = FixedNow;
    const TIdURI uri("http://update.example.com/tvupdate/x.txt");
    // The 4 KiB limit counts name, "=" and value together: 2 + 4094 = 4096 bytes is kept, and 4097
    // is refused.
    const std::string fits(4096 - 2, 'v');  // "a=" + value: exactly 4 KiB
    struct Case {
        const char* name;
        std::string setCookie;
        bool stored;
    } cases[] = {
        {"exactly 4 KiB", "a=" + fits, true},
        {"one byte more", "b=" + fits + "v", false},
        {"long name", std::string(4096, 'n') + "=1", false},
        {"tab in the value", "c=x\ty", false},
        {"escape in the name", "d\x1b=1", false},
        {"DEL in the value", "e=x\x7f", false},
        {"plain", "f=1", true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each cookie is offered on its own, and its name is the text before the first "="; only
        // the two marked as stored may remain.
        m.AddServerCookies({tc.setCookie}, {}, uri);
        const std::string name = tc.setCookie.substr(0, tc.setCookie.find('='));
        EXPECT_EQ(m.CookieByName(name) != nullptr, tc.stored);
    }
    EXPECT_EQ(m.Count(), 2u);
    // No byte of any request line may be a control character or DEL.
    for (const std::string& line : Lines(m, "http://update.example.com/tvupdate/y.zip"))
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F);
}

TEST(IdCookieManager, CookiesSentWithOneRequestAreCapped)
{
    // 150 cookies of almost 4 KiB each once made a 1.7 MiB request head.
    TIdCookieManager m;
    m.Now = FixedNow;
    const TIdURI uri("http://update.example.com/tvupdate/x.txt");
    // 150 cookies of about 4003 bytes each would far exceed the per-request limit; all of them are
    // still stored.
    for (int i = 0; i < 150; ++i) m.AddServerCookies({"c" + std::to_string(i) + "=" + std::string(4000, 'v')}, {}, uri);
    m.AddServerCookies({"small=1"}, {}, uri);
    EXPECT_EQ(m.Count(), 151u);
    std::size_t total = 0;
    bool smallSent = false;
    for (const std::string& line : Lines(m, "http://update.example.com/tvupdate/y.zip")) {
        total += line.size();
        smallSent = smallSent || line == "Cookie: small=1";
    }
    // The line bytes may exceed the limit only by a small allowance of 200 bytes, and the small
    // cookie added last must still be among them.
    EXPECT_LE(total, TIdCookieManager::kMaxCookieBytesPerRequest + 200);
    EXPECT_TRUE(smallSent);  // a cookie that still fits goes along
}
