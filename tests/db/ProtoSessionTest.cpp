// Login and session commands against a scripted server (what a real server will not send) and
// the result-reading rules of the call layer; the same paths against the real server are in
// ProtoServerTest.cpp.
#include "ProtoFakeServer.h"
#include "base/Sha1.h"
#include "db/MySqlApiDirect.h"
#include "db/MySqlSession.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/Isolation.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <memory>
#include <string>

namespace {

// The login packet's fields (4.1 form).
struct TLogin {
    // Read from the first four bytes of the packet, little-endian.
    std::uint32_t Flags = 0;
    std::string User, Auth, Database;
};

// Splits a 4.1 login payload. Its 32-byte head is four flag bytes, four bytes of maximum packet
// size, one charset byte and 23 zero bytes. The user name follows, ended by a zero byte. Auth
// keeps either the 0x14 length byte with its 20 token bytes (21 in all) or a zero-terminated token
// with its zero. The database, if present, ends with a zero byte.
TLogin ParseLogin(const std::string& p) {
    TLogin l;
    // The fourth byte is widened to 32 bits before the shift by 24, so a set top bit cannot land
    // in the sign of an int.
    l.Flags = std::uint8_t(p[0]) | (std::uint8_t(p[1]) << 8) | (std::uint8_t(p[2]) << 16) | (std::uint32_t(std::uint8_t(p[3])) << 24);
    std::size_t pos = 32;
    std::size_t zero = p.find('\0', pos);
    l.User = p.substr(pos, zero - pos);
    pos = zero + 1;
    if (std::uint8_t(p[pos]) == 20) {
        l.Auth = p.substr(pos, 21);
        pos += 21;
    } else {
        zero = p.find('\0', pos);
        // The terminating zero is kept, so an empty password gives Auth equal to one zero byte.
        l.Auth = p.substr(pos, zero - pos + 1);
        pos = zero + 1;
    }
    zero = p.find('\0', pos);
    // With no zero byte left the database is absent, and Database stays empty.
    if (zero != std::string::npos) l.Database = p.substr(pos, zero - pos);
    return l;
}

// Connects to the scripted server as root with a 5-second timeout and database "vozivudad". The
// flags are the same two that OpenRoot in ProtoServerTest always requests.
void Login(TMySqlSession& s, int port, const std::string& password = "secret") {
    s._connectTimeout = 5;
    s.Connect("127.0.0.1", "root", password, "vozivudad", port, "", CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS);
}

}  // namespace

TEST(ProtoSession, LoginPacketOfA41Server) {
    TFakeMySqlServer server([&](TFakeConnection& c, int) {
        c.Send(0, Greeting());
        std::string login;
        std::uint8_t seq = 0;
        c.Read(login, &seq);
        server.Record(login);
        // The sequence number the client gave its login must be 1, the reply to greeting 0. The
        // server's OK then continues with 2.
        server.Record(std::to_string(seq));
        c.Send(2, OkPayload());
        // ReadToEnd keeps the connection open until the client closes it, so the session's quit is
        // not cut off.
        c.ReadToEnd();
    });
    {
        TMySqlSession s;
        Login(s, server.Port());
        EXPECT_EQ(s.serverVersion, "5.0.95-fake");
        EXPECT_EQ(s.threadId, 77);
        EXPECT_EQ(s.hostInfo, "127.0.0.1 via TCP/IP");
        EXPECT_TRUE(s.protocol41());
        EXPECT_EQ(s.database, "vozivudad");
    }
    // Waited for after the session's scope has closed it, so the handler has finished and the
    // recording is complete.
    server.Wait();
    auto rec = server.Recorded();
    ASSERT_EQ(rec.size(), 2u);
    TLogin l = ParseLogin(rec[0]);
    EXPECT_EQ(rec[1], "1");
    EXPECT_EQ(l.Flags, 0x3A28Fu);
    // Bytes 4 to 7 carry the maximum packet size 0x40000000, byte 8 the charset and bytes 9 to 31
    // the zero filler.
    EXPECT_EQ(rec[0].substr(4, 4), Le(0x40000000, 4));
    EXPECT_EQ(rec[0][8], 8);
    EXPECT_EQ(rec[0].substr(9, 23), std::string(23, '\0'));
    EXPECT_EQ(l.User, "root");
    // The expected token is computed from the twenty-byte scramble this test expects the default
    // greeting to carry.
    auto token = ScramblePassword41("secret", reinterpret_cast<const std::uint8_t*>("abcdefghijklmnopqrst"));
    EXPECT_EQ(l.Auth, "\x14" + std::string(reinterpret_cast<const char*>(token.data()), 20));
    EXPECT_EQ(l.Database, "vozivudad");
}

TEST(ProtoSession, GreetingVariantsShapeTheAuthenticationData) {
    struct Case {
        const char* name;
        TGreetingSpec greeting;
        std::string password;
        std::string auth;  // expected authentication data
    };
    TGreetingSpec noSecond;
    noSecond.SecondPart = false;
    TGreetingSpec old;
    old.Capabilities = 0x000C;  // neither 4.1 nor secure connection
    const auto* scramble = reinterpret_cast<const std::uint8_t*>("abcdefgh");
    Case cases[] = {
        {"second scramble part missing", noSecond, "secret", "xxxxxxxx" + std::string(1, '\0')},
        {"empty password", TGreetingSpec{}, "", std::string(1, '\0')},
        {"pre-4.1 server", old, "secret", ScramblePassword323("secret", scramble)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each case needs its own scripted server, because each server handles the single login of
        // one session.
        TFakeMySqlServer server([&](TFakeConnection& c, int) {
            c.Send(0, Greeting(tc.greeting));
            std::string login;
            c.Read(login);
            server.Record(login);
            c.Send(2, OkPayload());
            c.ReadToEnd();
        });
        {
            TMySqlSession s;
            s._connectTimeout = 5;
            // The result of Connect is not checked, because only the bytes the server received are
            // compared.
            s.Connect("127.0.0.1", "root", tc.password, "db", server.Port(), "", 0x10002);
        }
        server.Wait();
        auto rec = server.Recorded();
        ASSERT_EQ(rec.size(), 1u);
        const std::string& p = rec[0];
        // Only a 4.1 login has the 32-byte head that ParseLogin expects, so the older form is
        // compared byte by byte.
        if (tc.greeting.Capabilities & CLIENT_PROTOCOL_41) {
            EXPECT_EQ(ParseLogin(p).Auth, tc.auth);
        } else {
            // 2 flag bytes, 3 bytes of packet size, user, token, database.
            EXPECT_EQ(p.substr(2, 3), std::string(3, '\0'));
            EXPECT_EQ(p.substr(5), std::string("root") + '\0' + tc.auth + "db" + '\0');
        }
    }
}

TEST(ProtoSession, ProtocolNineIsAMismatch) {
    TGreetingSpec g;
    g.Protocol = 9;
    TFakeMySqlServer server([&](TFakeConnection& c, int) {
        c.Send(0, Greeting(g));
        c.ReadToEnd();
    });
    TMySqlSession s;
    // CatchMySql returns the error that the login threw. The message shows both protocol numbers,
    // the server's 9 and the client's 10.
    auto e = CatchMySql([&] { Login(s, server.Port()); });
    EXPECT_EQ(e.ErrorCode(), 2007);
    EXPECT_EQ(e.Message(), "Protocol mismatch. Server Version = 9 Client Version = 10");
}

TEST(ProtoSession, OldPasswordAnswerGetsThe323Token) {
    TFakeMySqlServer server([&](TFakeConnection& c, int) {
        c.Send(0, Greeting());
        std::string p;
        std::uint8_t seq;
        c.Read(p);
        // A payload of a single 0xFE byte after the login asks for an old-style token. The client
        // must answer at sequence 3, then the OK follows at 4.
        c.Send(2, "\xFE");
        c.Read(p, &seq);
        server.Record(p);
        server.Record(std::to_string(seq));
        c.Send(4, OkPayload());
        c.ReadToEnd();
    });
    {
        TMySqlSession s;
        Login(s, server.Port(), "old pass");
    }
    server.Wait();
    auto rec = server.Recorded();
    ASSERT_EQ(rec.size(), 2u);
    // The old token is eight characters plus a zero byte, computed from the greeting's first eight
    // scramble bytes.
    EXPECT_EQ(rec[0].size(), 9u);
    EXPECT_EQ(rec[0], ScramblePassword323("old pass", reinterpret_cast<const std::uint8_t*>("abcdefgh")));
    EXPECT_EQ(rec[1], "3");
}

TEST(ProtoSession, EarlyFourOneChallenge) {
    const std::string fresh = "ABCDEFGHIJKLMNOPQRST";
    for (bool star : {true, false}) {
        SCOPED_TRACE(star ? "'*': 3.23 token on the new scramble" : "SHA-1 challenge");
        // Four bytes come first, then the 20-byte fresh scramble. In the '*' case the expected
        // token uses only the fresh scramble, so the remaining three bytes do not affect it.
        std::string answer = (star ? std::string("*abc") : std::string("\x01\x02\x03\x04", 4)) + fresh;
        TFakeMySqlServer server([&](TFakeConnection& c, int) {
            c.Send(0, Greeting());
            std::string p;
            c.Read(p);
            c.Send(2, answer);
            c.Read(p);
            server.Record(p);
            c.Send(4, OkPayload());
            c.ReadToEnd();
        });
        {
            TMySqlSession s;
            Login(s, server.Port(), "pass word");
        }
        server.Wait();
        auto rec = server.Recorded();
        ASSERT_EQ(rec.size(), 1u);
        if (star) {
            EXPECT_EQ(rec[0], ScramblePassword323("pass word", reinterpret_cast<const std::uint8_t*>(fresh.data())));
        } else {
            // scramble = fresh xor SHA1(first 4 bytes + s1); the reply is scramble xor s1,
            // with s1 = SHA1 of the password without blanks.
            auto s1 = Sha1Digest("password");
            // mix is SHA1 of the answer's first four bytes followed by s1.
            TSha1 h;
            h.Update(answer.data(), 4);
            h.Update(s1.data(), 20);
            auto mix = h.Final();
            std::string expected(20, '\0');
            // Each expected byte is fresh ^ mix ^ s1 at the same position.
            for (int i = 0; i < 20; ++i) expected[i] = static_cast<char>(fresh[i] ^ mix[i] ^ s1[i]);
            EXPECT_EQ(rec[0], expected);
        }
    }
}

TEST(ProtoSession, RefusedLoginCarriesTheServerText) {
    TFakeMySqlServer server([&](TFakeConnection& c, int) {
        c.Send(0, Greeting());
        std::string p;
        c.Read(p);
        c.Send(2, ErrPayload(1045, "#28000Access denied for user 'root'@'localhost' (using password: YES)"));
        c.ReadToEnd();
    });
    TMySqlSession s;
    auto e = CatchMySql([&] { Login(s, server.Port()); });
    EXPECT_EQ(e.ErrorCode(), 1045);
    // The server's text is kept whole, after a CR LF prefix, so the SQL state stays in the
    // message.
    EXPECT_EQ(e.Message(), "\r\n#28000Access denied for user 'root'@'localhost' (using password: YES)");
}

TEST(ProtoSession, CloseQuitsOnce) {
    TFakeMySqlServer server([&](TFakeConnection& c, int) {
        c.Send(0, Greeting());
        std::string p;
        c.Read(p);
        c.Send(2, OkPayload());
        std::uint8_t seq;
        while (c.Read(p, &seq)) server.Record(p + "@" + std::to_string(seq));
    });
    {
        TMySqlSession s;
        Login(s, server.Port());
        s.Close();
        s.Close();
        EXPECT_TRUE(s.isClosed);
    }
    server.Wait();
    EXPECT_EQ(server.Recorded(), std::vector<std::string>{std::string("\x01@0")});
}

// ---- replies to a query ----

namespace {

// Logs in, then answers the first query with `reply` (raw bytes) and records the query.
class TQueryServer {
public:
    // Each scripted server gets the same login exchange, then reply handles the query. Server is
    // passed to reply so it can record what the client sent.
    explicit TQueryServer(std::function<void(TFakeConnection&, TFakeMySqlServer&)> reply)
        : Server([reply, this](TFakeConnection& c, int) {
              c.Send(0, Greeting());
              std::string p;
              c.Read(p);
              c.Send(2, OkPayload());
              reply(c, Server);
          }) {}
    TFakeMySqlServer Server;
};

int Query(TMySqlSession& s, const std::string& sql) {
    return MySQLAPIDirect().mysql_real_query(&s, sql.data(), sql.size());
}

}  // namespace

TEST(ProtoSession, LocalFileRequestIsNeverHonoured) {
    TQueryServer fake([](TFakeConnection& c, TFakeMySqlServer& server) {
        std::string p;
        c.Read(p);
        // Answers the query with 0xFB and a file name, which is a request for the client to send
        // that file.
        c.Send(1, "\xFB/etc/passwd");
        std::uint8_t seq;
        while (c.Read(p, &seq)) {
            server.Record(p + "@" + std::to_string(seq));
            // An empty packet is the client's end of file data. Only then does the server send its
            // OK at sequence 3, after which the client's quit follows at sequence 0.
            if (p.empty()) c.Send(3, OkPayload());
        }
    });
    {
        TMySqlSession s;
        Login(s, fake.Server.Port());
        EXPECT_NE(Query(s, "LOAD DATA LOCAL INFILE '/x' INTO TABLE t"), 0);
        EXPECT_EQ(s.Ferrno, 2000u);
        EXPECT_EQ(s.Ferror, "Unknown MySQL error\r\nThe server asked for the local file '/etc/passwd'; local files are never sent");
        // After the refusal the session is back in msReady, so the next command can go out.
        EXPECT_EQ(s.status, msReady);
    }
    fake.Server.Wait();
    // Only the empty "no data" packet went out, then the quit.
    EXPECT_EQ(fake.Server.Recorded(), (std::vector<std::string>{"@2", "\x01@0"}));
}

TEST(ProtoSession, BrokenRepliesToAQuery) {
    // Cases: a first reply at sequence 3 where 1 is due; a row header that announces 32 bytes at
    // sequence 4 but is followed by only 4 before the close; a count of two columns followed by
    // one description and the end marker; and one description cut to 20 bytes.
    struct Case {
        const char* name;
        std::string reply;
        int code;
        std::string message;
    } cases[] = {
        {"out of order", Packet(3, OkPayload()), 1156,
         "\r\nReceiveHeader: Net packets out of order: received[3], expected[1]"},
        {"closed in the middle of a row", Packet(1, "\x01") + Packet(2, ColumnPayload("a")) + Packet(3, EofPayload()) +
                                              std::string("\x20\x00\x00\x04\x05hel", 8),
         2013, "Lost connection to MySQL server during query"},
        {"too many columns announced", Packet(1, "\x02") + Packet(2, ColumnPayload("a")) + Packet(3, EofPayload()), 2027,
         "Malformed packet"},
        {"column description cut short", Packet(1, "\x01") + Packet(2, ColumnPayload("a").substr(0, 20)), 2027,
         "Malformed packet"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TQueryServer fake([&](TFakeConnection& c, TFakeMySqlServer&) {
            std::string p;
            c.Read(p);
            c.SendRaw(tc.reply);
            c.Close();
        });
        TMySqlSession s;
        Login(s, fake.Server.Port());
        int rc = Query(s, "SELECT a FROM t");
        // Some cases fail in Query itself and others only while fetching, so the row is read only
        // when the query succeeded. Ferrno and Ferror are checked either way.
        TMySqlResultSet* rs = rc == 0 ? MySQLAPIDirect().mysql_use_result(&s) : nullptr;
        if (rs) {
            EXPECT_FALSE(MySQLAPIDirect().mysql_fetch_row(rs));
            MySQLAPIDirect().mysql_free_result(rs);
        }
        EXPECT_EQ(s.Ferrno, static_cast<std::uint32_t>(tc.code));
        EXPECT_EQ(s.Ferror, tc.message);
    }
}

// Row values are read with the protocol's one length-encoded-integer reader: an 8-byte length is
// taken whole (not cut to its low 4 bytes), and one at or above 2^63 is a malformed packet.
TEST(ProtoSession, RowValueLengthsAreReadWhole) {
    // The first two rows differ only in the high bytes of the 8-byte length. A reader that kept
    // just the low four bytes of 0x100000003 would read "abc" and succeed. In the last case 0xFD
    // announces a 3-byte length, but only two bytes follow.
    struct Case {
        const char* name;
        std::string row;
        int code;  // 0: the row reads
    } cases[] = {
        {"8-byte length of 3", "\xFE" + Le(3, 8) + "abc" + std::string(4, 'x'), 0},
        {"4 GiB + 3 is not 3", "\xFE" + Le(0x100000003ull, 8) + "abc" + std::string(4, 'x'), 2027},
        {"2^63", "\xFE" + Le(0x8000000000000000ull, 8) + "abc", 2027},
        {"cut in the 3-byte length", "\xFD\x01\x02", 2027},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TQueryServer fake([&](TFakeConnection& c, TFakeMySqlServer&) {
            std::string p;
            c.Read(p);
            c.SendRaw(Packet(1, "\x01") + Packet(2, ColumnPayload("a")) + Packet(3, EofPayload()) + Packet(4, tc.row) +
                      Packet(5, EofPayload()));
            c.ReadToEnd();
        });
        TMySqlSession s;
        Login(s, fake.Server.Port());
        ASSERT_EQ(Query(s, "SELECT a FROM t"), 0);
        TMySqlResultSet* rs = MySQLAPIDirect().mysql_use_result(&s);
        ASSERT_NE(rs, nullptr);
        // The fetch must succeed exactly when the case expects code 0.
        EXPECT_EQ(MySQLAPIDirect().mysql_fetch_row(rs), tc.code == 0);
        EXPECT_EQ(s.Ferrno, static_cast<std::uint32_t>(tc.code));
        if (tc.code == 0) {
            EXPECT_EQ(rs->AsString(0), "abc");
        }
        MySQLAPIDirect().mysql_free_result(rs);
    }
}

// Column descriptions past the announced count fail at the first one too many, without waiting
// for the end marker: this server would send them for ever (it holds the connection open).
TEST(ProtoSession, ColumnDescriptionsStopAtTheAnnouncedCount) {
    TQueryServer fake([&](TFakeConnection& c, TFakeMySqlServer&) {
        std::string p;
        c.Read(p);
        // Two columns are announced, but three descriptions follow with no end marker, and the
        // connection stays open.
        c.SendRaw(Packet(1, "\x02") + Packet(2, ColumnPayload("a")) + Packet(3, ColumnPayload("b")) +
                  Packet(4, ColumnPayload("c")));
        c.ReadToEnd();
    });
    TMySqlSession s;
    Login(s, fake.Server.Port());
    // The 30-second command timeout bounds the test if the client did wait for an end marker that
    // never comes.
    s.commandTimeout = 30;
    EXPECT_EQ(Query(s, "SELECT a, b FROM t"), 2027);
    EXPECT_EQ(s.Ferror, "Malformed packet");
    EXPECT_TRUE(s.fields.size() <= 2u);
}

TEST(ProtoSession, RowsOfMaximumPacketSizeBothWays) {
    // 0xFFFFFF - 4 = 16777211 bytes of value. With 0xFD and three length bytes the row is exactly
    // 16777215 bytes, so an empty packet must follow it.
    const std::string value(0xFFFFFF - 4, 'v');  // lenenc 0xFD + 3 bytes + value = 0xFFFFFF
    TQueryServer fake([&](TFakeConnection& c, TFakeMySqlServer& server) {
        std::string p;
        std::uint8_t seq;
        c.Read(p, &seq);
        // The query's first packet must be 16777215 bytes including the command byte, and the
        // continuation at sequence 1 must be empty. The server records this as "16777215+0@1".
        std::size_t first = p.size();
        std::string rest;
        c.Read(rest, &seq);
        server.Record(std::to_string(first) + "+" + std::to_string(rest.size()) + "@" + std::to_string(seq));
        std::string row = "\xFD" + Le(value.size(), 3) + value;
        // The query came in two packets (0 and 1): the reply starts at 2.
        c.SendRaw(Packet(2, "\x01") + Packet(3, ColumnPayload("a", 252, 0xFFFFFF)) + Packet(4, EofPayload()) +
                  Packet(5, row) + Packet(6, "") + Packet(7, EofPayload()));
        c.ReadToEnd();
    });
    {
        TMySqlSession s;
        Login(s, fake.Server.Port());
        // "SELECT a" overwrites the first eight spaces, and the rest stays blank padding.
        std::string query(0xFFFFFE, ' ');  // with the command byte: exactly 0xFFFFFF
        query.replace(0, 8, "SELECT a");
        ASSERT_EQ(Query(s, query), 0);
        TMySqlResultSet* rs = MySQLAPIDirect().mysql_use_result(&s);
        ASSERT_NE(rs, nullptr);
        ASSERT_TRUE(MySQLAPIDirect().mysql_fetch_row(rs));
        EXPECT_EQ(rs->GetLength(0), value.size());
        EXPECT_EQ(rs->AsString(0), value);
        EXPECT_FALSE(MySQLAPIDirect().mysql_fetch_row(rs));
        EXPECT_EQ(s.Ferrno, 0u);
        MySQLAPIDirect().mysql_free_result(rs);
    }
    fake.Server.Wait();
    EXPECT_EQ(fake.Server.Recorded(), std::vector<std::string>{"16777215+0@1"});
}

TEST(ProtoSession, PasswordTokensOfKnownInputs) {
    // The 4.1 token XORed with SHA1(password) gives SHA1(scramble + SHA1(SHA1(password))).
    const std::uint8_t* scramble = reinterpret_cast<const std::uint8_t*>("01234567890123456789");
    auto token = ScramblePassword41("pw", scramble);
    auto s1 = Sha1Digest("pw");
    auto s2 = Sha1Digest(std::string_view(reinterpret_cast<const char*>(s1.data()), 20));
    auto mix = Sha1Digest("01234567890123456789" + std::string(reinterpret_cast<const char*>(s2.data()), 20));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(token[i] ^ s1[i], mix[i]);

    // 3.23 tokens: eight characters from '@' upwards (64..94 before the final XOR with 0..30),
    // a zero byte; blanks and tabs of the password do not count; empty password: zero byte.
    std::string t = ScramblePassword323("old pass", scramble);
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[8], '\0');
    // A tab, like a blank, is skipped, so both passwords give the same token. A '-' counts, so
    // "old-pass" gives a different one.
    EXPECT_EQ(t, ScramblePassword323("old\tpass", scramble));
    EXPECT_NE(t, ScramblePassword323("old-pass", scramble));
    EXPECT_EQ(ScramblePassword323("", scramble), std::string(1, '\0'));
}

#ifndef _WIN32  // Linux only: the stand-in server on port 3306 runs in a forked, isolated child
TEST(ProtoSession, EmptyHostAndPortMeanLocalhost3306) {
    // Port 3306 may be in use on the machine: the check runs in a child process inside a
    // network namespace of its own, where a scripted server takes 127.0.0.1:3306.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // In the child, exit code 77 means no private network, 0 means the session showed localhost
    // port 3306, 2 means other values and 3 means an exception. The code stays 1 if none of these
    // was set.
    if (pid == 0) {
        std::string why;
        // A network of its own with only loopback, so port 3306 is surely ours.
        if (unshare(CLONE_NEWNET) != 0 || !BringLoopbackUp(why)) _exit(77);
        int rc = 1;
        try {
            TFakeMySqlServer server(
                [](TFakeConnection& c, int) {
                    c.Send(0, Greeting());
                    std::string p;
                    c.Read(p);
                    c.Send(2, OkPayload());
                    c.ReadToEnd();
                },
                1, 3306);
            TMySqlSession s;
            s._connectTimeout = 5;
            // An empty host and port 0 must be replaced by "localhost" and 3306.
            s.Connect("", "root", "", "", 0, "", 0x10002);
            rc = (s.host == "localhost" && s.port == 3306 && s.hostInfo == "localhost via TCP/IP") ? 0 : 2;
            s.Close();
        } catch (...) {
            rc = 3;
        }
        // _exit ends the child without running atexit handlers or flushing stdio inherited from
        // the parent, so only the exit code reaches the parent.
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This fails if the child was killed by a signal instead of exiting.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
