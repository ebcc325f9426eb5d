// URL splitting and path resolution.
#include <gtest/gtest.h>

#include "http/IdURI.h"

TEST(IdURI, SplitsUrls)
{
    struct Case {
        const char* url;
        const char *protocol, *user, *password, *host, *port, *path, *document, *params, *bookmark;
        bool ipv6;
    } cases[] = {
        {"http://update.example/tvupdate/1.2.3.zip", "http", "", "", "update.example", "", "/tvupdate/", "1.2.3.zip", "", "", false},
        {"http://h:8080/a/b/c.txt?x=1&y=2#top", "http", "", "", "h", "8080", "/a/b/", "c.txt", "x=1&y=2", "top", false},
        {"http://h", "http", "", "", "h", "", "/", "", "", "", false},
        {"http://h/", "http", "", "", "h", "", "/", "", "", "", false},
        {"http://h/doc.txt", "http", "", "", "h", "", "/", "doc.txt", "", "", false},
        {"http://u:p@h:81/d/", "http", "u", "p", "h", "81", "/d/", "", "", "", false},
        {"http://:p@h/", "http", "", "", "h", "", "/", "", "", "", false},
        {"http://u:p@ss@h/", "http", "u", "p@ss", "h", "", "/", "", "", "", false},
        {"http://[::1]:8080/x/y", "http", "", "", "::1", "8080", "/x/", "y", "", "", true},
        {"http://[fe80::1]/x", "http", "", "", "fe80::1", "", "/", "x", "", "", true},
        {"http://h\\a\\b.txt?c\\d", "http", "", "", "h", "", "/a/", "b.txt", "c\\d", "", false},
        {"HTTPS://H/p q/é.zip", "HTTPS", "", "", "H", "", "/p q/", "\xC3\xA9.zip", "", "", false},
        {"http://h/a?b/c", "http", "", "", "h", "", "/", "a", "b/c", "", false},
        {"http://h/a?b#c", "http", "", "", "h", "", "/", "a", "b", "c", false},
        {"dir/sub/doc.txt?q", "", "", "", "", "", "dir/sub/", "doc.txt", "q", "", false},
        {"doc.txt#b", "", "", "", "", "", "", "doc.txt", "", "b", false},
        {"/abs/doc", "", "", "", "", "", "/abs/", "doc", "", "", false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.url);
        TIdURI u(tc.url);
        EXPECT_EQ(u.Protocol, tc.protocol);
        EXPECT_EQ(u.Username, tc.user);
        EXPECT_EQ(u.Password, tc.password);
        EXPECT_EQ(u.Host, tc.host);
        EXPECT_EQ(u.Port, tc.port);
        EXPECT_EQ(u.Path, tc.path);
        EXPECT_EQ(u.Document, tc.document);
        EXPECT_EQ(u.Params, tc.params);
        EXPECT_EQ(u.Bookmark, tc.bookmark);
        // Only bracketed hosts set Id_IPv6; every other row expects a different version.
        EXPECT_EQ(u.IPVersion == TIdIPVersion::Id_IPv6, tc.ipv6);
    }
}

// ".." above the root stays at "/". An absolute path replaces the base. "." segments vanish. The
// result keeps the trailing slash.
TEST(IdURI, ResolvesRelativePaths)
{
    struct Case {
        const char *base, *path, *resolved;
    } cases[] = {
        {"/a/b/", "", "/a/b/"},
        {"/a/b/", "c/", "/a/b/c/"},
        {"/a/b/", "../", "/a/"},
        {"/a/b/", "../../../", "/"},
        {"/a/b/", "./c/./d/", "/a/b/c/d/"},
        {"/a/b/", "/x/../y/", "/y/"},
        {"/", "..", "/"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.base) + " + " + tc.path);
        EXPECT_EQ(TIdURI::ResolvePath(tc.base, tc.path), tc.resolved);
    }
}
