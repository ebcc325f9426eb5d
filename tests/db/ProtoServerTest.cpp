// The protocol layers against the real MariaDB server: login forms, column descriptions,
// streaming, out-of-sync calls, local-file requests, maximum-size packets, compression.
#include "db/MySqlApiDirect.h"
#include "support/MariaDb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Every helper and test below calls the direct API through this reference. The deleter calls
// MySQLAPIDirect() itself.
TMySQLAPIDirect& api = MySQLAPIDirect();

// Deleter for TSessionPtr. A session is closed through mysql_close when its owning pointer leaves
// scope, even after a test's expectations have already failed.
struct TSessionCloser {
    void operator()(TMySqlSession* s) const { MySQLAPIDirect().mysql_close(s); }
};
using TSessionPtr = std::unique_ptr<TMySqlSession, TSessionCloser>;

// Connects to the test server with a 15-second connect timeout. CLIENT_FOUND_ROWS and
// CLIENT_MULTI_STATEMENTS are always requested, and extraFlags adds bits such as CLIENT_COMPRESS.
// A failed connect only records a non-fatal failure with Ferror and still returns the session, so
// the test's later checks fail on their own.
TSessionPtr Open(const std::string& user, const std::string& password, const std::string& db = {},
                 std::uint32_t extraFlags = 0) {
    const auto& server = testdb::Server();
    TSessionPtr s(api.mysql_init());
    api.mysql_options(s.get(), MYSQL_OPT_CONNECT_TIMEOUT, 15);
    // On success mysql_real_connect returns the very session it was given, which is what the next
    // line compares against.
    TMySqlSession* ok = api.mysql_real_connect(s.get(), server.Host, user, password, db, server.Port, "",
                                               CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS | extraFlags);
    EXPECT_EQ(ok, s.get()) << s->Ferror;
    return s;
}

// Same as Open, with the user and password configured for the test server.
TSessionPtr OpenRoot(const std::string& db = {}, std::uint32_t extraFlags = 0) {
    return Open(testdb::Server().User, testdb::Server().Password, db, extraFlags);
}

// Returns the call's result: 0 on success, otherwise an error number such as 2014 that tests
// compare directly.
int Query(TMySqlSession* s, const std::string& sql) { return api.mysql_real_query(s, sql.data(), sql.size()); }

// All rows of a query as tab-joined texts ("NULL" for NULL).
std::vector<std::string> Rows(TMySqlSession* s, const std::string& sql) {
    std::vector<std::string> rows;
    EXPECT_EQ(Query(s, sql), 0) << s->Ferror;
    // The rows are streamed rather than stored. A statement without columns gives no result set,
    // and the vector stays empty.
    TMySqlResultSet* rs = api.mysql_use_result(s);
    if (!rs) return rows;
    // Fetching returns false both at the end of the rows and on a read error, so Ferrno is checked
    // after the loop to tell the two apart.
    while (api.mysql_fetch_row(rs)) {
        std::string row;
        // A tab goes between columns but not before the first. For example, a row (1, NULL)
        // becomes "1\tNULL".
        for (int i = 0; i < rs->FieldCount(); ++i) row += (i ? "\t" : "") + (rs->IsNull(i) ? "NULL" : rs->AsString(i));
        rows.push_back(row);
    }
    EXPECT_EQ(s->Ferrno, 0u) << s->Ferror;
    // Freed even when the check above failed, because EXPECT does not leave the function.
    api.mysql_free_result(rs);
    return rows;
}

// Fixture that prepares the shared schema once, before the suite's first test.
class ProtoServer : public ::testing::Test {
protected:
    // All statements go in one Exec call and use IF NOT EXISTS, so later or parallel runs find the
    // objects already there. `typed` is latin1, and nothing here fills `typed`, `empty` or
    // `loaded`; the column, empty-result and local-file tests expect them empty.
    static void SetUpTestSuite() {
        testdb::Exec(
            // Tests of this suite may run side by side (one process each): nothing is dropped.
            "CREATE DATABASE IF NOT EXISTS proto_main;"
            "CREATE TABLE IF NOT EXISTS proto_main.typed (id INT UNSIGNED NOT NULL PRIMARY KEY, name VARCHAR(40), "
            "  price DECIMAL(10,2), stamp TIMESTAMP NULL, y YEAR, bits BLOB) CHARACTER SET latin1;"
            "CREATE TABLE IF NOT EXISTS proto_main.empty (a INT, b VARCHAR(5));"
            "CREATE TABLE IF NOT EXISTS proto_main.loaded (line VARCHAR(200));");
    }
};

}  // namespace

// Checks what the greeting and login leave on the session. The thread id from the greeting must
// match CONNECTION_ID(), and the flag word must be the same value ProtoSessionTest expects in the
// login packet sent to its scripted server.
TEST_F(ProtoServer, LoginAndSessionValues) {
    auto s = OpenRoot("proto_main");
    EXPECT_TRUE(s->protocol41());
    EXPECT_NE(s->serverVersion.find("MariaDB"), std::string::npos);
    EXPECT_GT(s->threadId, 0);
    EXPECT_EQ(s->clientFlag, 0x3A28Fu);
    EXPECT_EQ(Rows(s.get(), "SELECT DATABASE(), CONNECTION_ID()"),
              std::vector<std::string>{"proto_main\t" + std::to_string(s->threadId)});
    EXPECT_EQ(api.mysql_ping(s.get()), 0);
    // Only the presence of an uptime entry is checked, since the numbers in the status text keep
    // changing.
    EXPECT_NE(s->Statistics().find("Uptime"), std::string::npos);
}

TEST_F(ProtoServer, PreFourOneAccountAnswersTheOldPasswordRequest) {
    const auto& server = testdb::Server();
    // GTEST_SKIP returns from the test body, so nothing below runs when no old-password account is
    // configured.
    if (server.OldUser.empty()) GTEST_SKIP() << "the server does not accept mysql_old_password";
    auto s = Open(server.OldUser, server.OldPassword);
    // CURRENT_USER() gives the account that matched, here with host '%'.
    EXPECT_EQ(Rows(s.get(), "SELECT CURRENT_USER()"), std::vector<std::string>{server.OldUser + "@%"});

    TSessionPtr wrong(api.mysql_init());
    // The same account with a wrong password must fail with the access-denied code, so the test
    // above did not succeed by accepting anything.
    EXPECT_EQ(api.mysql_real_connect(wrong.get(), server.Host, server.OldUser, "not-it", "", server.Port, "", 0x10002),
              nullptr);
    EXPECT_EQ(wrong->Ferrno, 1045u);
}

TEST_F(ProtoServer, RefusedLoginsAndUnknownDatabase) {
    const auto& server = testdb::Server();
    struct Case {
        const char* name;
        std::string password, db;
        std::uint32_t code;
        std::string prefix;
    } cases[] = {
        {"wrong password", "wrong", "", 1045, "\r\n#28000Access denied for user 'root'@"},
        {"unknown database", server.Password, "proto_nonexistent", 1049, "\r\n#42000Unknown database 'proto_nonexistent'"},
    };
    // Each case uses a fresh session. Ferror starts with CR LF, then '#', the SQL state and the
    // server's text. Only the known prefix is compared, because the host after '@' depends on
    // where the test runs.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TSessionPtr s(api.mysql_init());
        EXPECT_EQ(api.mysql_real_connect(s.get(), server.Host, "root", tc.password, tc.db, server.Port, "", 0x10002), nullptr);
        EXPECT_EQ(s->Ferrno, tc.code);
        EXPECT_EQ(s->Ferror.substr(0, tc.prefix.size()), tc.prefix);
    }
}

TEST_F(ProtoServer, ColumnDescriptions) {
    auto s = OpenRoot("proto_main");
    // The column alias and the table alias t make Name differ from OrgName and Table differ from
    // OrgTable, so both halves of each pair are checked.
    ASSERT_EQ(Query(s.get(), "SELECT id, name AS label, price, stamp, y, bits FROM typed t"), 0);
    TMySqlResultSet* rs = api.mysql_use_result(s.get());
    ASSERT_NE(rs, nullptr);
    const auto& f = rs->Fields();
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[1].Name, "label");
    EXPECT_EQ(f[1].OrgName, "name");
    EXPECT_EQ(f[1].Table, "t");
    EXPECT_EQ(f[1].OrgTable, "typed");
    EXPECT_EQ(f[1].Database, "proto_main");
    EXPECT_EQ(f[1]._Type, 253);
    // With latin1, one byte per character, VARCHAR(40) gives a length of 40.
    EXPECT_EQ(f[1].Length, 40);
    EXPECT_EQ(f[1].CharsetNr, 8);
    // The type numbers are the ones the server sends for the INT, VARCHAR, DECIMAL, TIMESTAMP and
    // YEAR columns of `typed`.
    EXPECT_EQ(f[0]._Type, 3);
    EXPECT_TRUE(f[0].Flags & 0x20);      // unsigned
    EXPECT_TRUE(f[0].Flags & 0x8000);    // numeric, set by the client
    EXPECT_FALSE(f[1].Flags & 0x8000);
    EXPECT_EQ(f[2]._Type, 246);
    // The scale of 2 comes from DECIMAL(10,2).
    EXPECT_EQ(f[2].Scale, 2);
    EXPECT_EQ(f[3]._Type, 7);
    EXPECT_EQ(f[3].Length, 19);          // neither 14 nor 8: not numeric
    EXPECT_FALSE(f[3].Flags & 0x8000);
    EXPECT_EQ(f[4]._Type, 13);
    EXPECT_TRUE(f[4].Flags & 0x8000);
    EXPECT_TRUE(f[5].Flags & 0x80);      // binary
    EXPECT_FALSE(api.mysql_fetch_row(rs));  // empty table
    api.mysql_free_result(rs);
}

TEST_F(ProtoServer, EmptyAndStreamedResults) {
    auto s = OpenRoot("proto_main");
    ASSERT_EQ(Query(s.get(), "SELECT * FROM empty ORDER BY a ASC"), 0);
    // After a query with columns, the session waits in msGetResult until its rows are read.
    // Reading the end marker returns it to msReady, as checked below.
    EXPECT_EQ(s->status, msGetResult);
    TMySqlResultSet* rs = api.mysql_use_result(s.get());
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->FieldCount(), 2);
    EXPECT_FALSE(api.mysql_fetch_row(rs));
    EXPECT_EQ(s->Ferrno, 0u);
    EXPECT_EQ(s->status, msReady);
    api.mysql_free_result(rs);

    // Every third row holds NULL, and every other row holds seq copies of 'x'. Row index 2998 is
    // seq 2999, so it holds 2999 characters, while 3000 is a multiple of 3 and gives NULL.
    auto rows = Rows(s.get(), "SELECT seq, IF(seq % 3 = 0, NULL, REPEAT('x', seq)) FROM seq_1_to_3000");
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows[0], "1\tx");
    EXPECT_EQ(rows[2], "3\tNULL");
    EXPECT_EQ(rows[2999], "3000\tNULL");
    EXPECT_EQ(rows[2998], "2999\t" + std::string(2999, 'x'));
}

TEST_F(ProtoServer, OutOfSyncCallsSendNothing) {
    auto s = OpenRoot("proto_main");
    ASSERT_EQ(Query(s.get(), "SELECT seq FROM seq_1_to_100"), 0);
    TMySqlResultSet* rs = api.mysql_use_result(s.get());
    ASSERT_NE(rs, nullptr);
    // A second use_result while rows are still pending fails with 2014. Its message also carries
    // the session status, unlike the message the query gets below.
    EXPECT_EQ(api.mysql_use_result(s.get()), nullptr);
    EXPECT_EQ(s->Ferrno, 2014u);
    EXPECT_EQ(s->Ferror, "Commands out of sync;  You can't run this command now\r\nmysql.status = 2");
    ASSERT_TRUE(api.mysql_fetch_row(rs));
    // A refused query returns the error number itself, not just a non-zero value.
    EXPECT_EQ(Query(s.get(), "SELECT 1"), 2014);
    EXPECT_EQ(s->Ferror, "Commands out of sync;  You can't run this command now");
    EXPECT_EQ(api.mysql_next_result(s.get()), 2014);
    // Nothing was sent: the stream goes on where it was.
    int n = 1;
    // n starts at 1 because one row was already fetched, so the remaining rows must read 2 to 100
    // in order.
    while (api.mysql_fetch_row(rs)) {
        ++n;
        EXPECT_EQ(rs->AsString(0), std::to_string(n));
    }
    EXPECT_EQ(n, 100);
    api.mysql_free_result(rs);
    EXPECT_EQ(Rows(s.get(), "SELECT 'after'"), std::vector<std::string>{"after"});
}

// Freeing after one row of a 20000-row result must read and discard the rest. Otherwise the next
// query would receive leftover rows instead of its own reply.
TEST_F(ProtoServer, FreeingEarlyDrainsTheRest) {
    auto s = OpenRoot("proto_main");
    ASSERT_EQ(Query(s.get(), "SELECT seq, REPEAT('y', 200) FROM seq_1_to_20000"), 0);
    TMySqlResultSet* rs = api.mysql_use_result(s.get());
    ASSERT_TRUE(api.mysql_fetch_row(rs));
    api.mysql_free_result(rs);
    EXPECT_EQ(s->status, msReady);
    EXPECT_EQ(Rows(s.get(), "SELECT 42"), std::vector<std::string>{"42"});
}

TEST_F(ProtoServer, SeveralResults) {
    auto s = OpenRoot("proto_main");
    // Three statements give three results. SET and DO have no columns, so field_count is 0 for the
    // first and third. next_result returns -1 once none remain.
    ASSERT_EQ(Query(s.get(), "SET @v = 7; SELECT @v; DO 1"), 0);
    EXPECT_TRUE(api.mysql_more_results(s.get()));
    EXPECT_EQ(api.mysql_field_count(s.get()), 0);
    ASSERT_EQ(api.mysql_next_result(s.get()), 0);
    TMySqlResultSet* rs = api.mysql_use_result(s.get());
    ASSERT_TRUE(api.mysql_fetch_row(rs));
    EXPECT_EQ(rs->AsString(0), "7");
    EXPECT_FALSE(api.mysql_fetch_row(rs));
    api.mysql_free_result(rs);
    ASSERT_EQ(api.mysql_next_result(s.get()), 0);
    EXPECT_EQ(api.mysql_field_count(s.get()), 0);
    EXPECT_EQ(api.mysql_next_result(s.get()), -1);

    // The first statement succeeds, so the missing table's error appears only when next_result
    // moves to the second statement.
    ASSERT_EQ(Query(s.get(), "DO 1; SELECT * FROM proto_missing.t; DO 2"), 0);
    EXPECT_EQ(api.mysql_next_result(s.get()), 1146);
    EXPECT_EQ(s->Ferror.substr(0, 8), "\r\n#42S02");
    EXPECT_FALSE(api.mysql_more_results(s.get()));  // the server stopped at the error
    // The session must still answer a new query after the error ended the batch.
    EXPECT_EQ(Rows(s.get(), "SELECT 5"), std::vector<std::string>{"5"});
}

TEST_F(ProtoServer, LocalFileRequestIsRefused) {
    auto s = OpenRoot("proto_main");
    // The client refuses the server's request for the file. The error text names the requested
    // path, and the count below shows nothing reached the table.
    EXPECT_NE(Query(s.get(), "LOAD DATA LOCAL INFILE '/etc/passwd' INTO TABLE loaded"), 0);
    EXPECT_EQ(s->Ferrno, 2000u);
    EXPECT_NE(s->Ferror.find("'/etc/passwd'"), std::string::npos);
    EXPECT_EQ(Rows(s.get(), "SELECT COUNT(*) FROM loaded"), std::vector<std::string>{"0"});
}

TEST_F(ProtoServer, MaximumSizePacketsBothWays) {
    // Runs once without compression and once with it, because compressed packets are split
    // differently from plain ones.
    for (std::uint32_t flags : {0u, CLIENT_COMPRESS}) {
        SCOPED_TRACE(flags ? "compressed" : "plain");
        auto s = OpenRoot("proto_main", flags);
        // Command byte + text = exactly 0xFFFFFF: a full packet and an empty one.
        std::string head = "SELECT LENGTH('", tail = "')";
        // head is 15 characters and tail is 2, so the literal holds 0xFFFFFE - 17 = 16777197
        // characters. The expected LENGTH is that same number.
        std::string sql = head + std::string(0xFFFFFE - head.size() - tail.size(), 'k') + tail;
        ASSERT_EQ(sql.size() + 1, 0xFFFFFFu);
        EXPECT_EQ(Rows(s.get(), sql), std::vector<std::string>{std::to_string(0xFFFFFE - head.size() - tail.size())});
        // A row of more than 0xFFFFFF bytes arrives in two packets.
        auto rows = Rows(s.get(), "SELECT REPEAT('a', 16777300), 'end'");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].size(), 16777300u + 4);
        // Seeing "\tend" after the long value shows that the second column survived the split
        // across packets.
        EXPECT_EQ(rows[0].substr(16777300), "\tend");
    }
}

TEST_F(ProtoServer, CompressedSessionStreams) {
    auto s = OpenRoot("proto_main", CLIENT_COMPRESS);
    // Compression is on only because the server accepted the flag requested at connect.
    EXPECT_TRUE(s->net.Compress());
    auto rows = Rows(s.get(), "SELECT seq, MD5(seq) FROM seq_1_to_5000");
    ASSERT_EQ(rows.size(), 5000u);
    EXPECT_EQ(rows[4999].substr(0, 5), "5000\t");
    // The first result belongs to SET and has no columns, so next_result moves straight to the
    // SELECT @a + 1 result.
    ASSERT_EQ(Query(s.get(), "SET @a = 1; SELECT @a + 1; SELECT 'x'"), 0);
    ASSERT_EQ(api.mysql_next_result(s.get()), 0);
    TMySqlResultSet* rs = api.mysql_use_result(s.get());
    // Freed without fetching, so its row must be drained from the compressed stream before
    // next_result can reach SELECT 'x'.
    api.mysql_free_result(rs);
    ASSERT_EQ(api.mysql_next_result(s.get()), 0);
    rs = api.mysql_use_result(s.get());
    ASSERT_TRUE(api.mysql_fetch_row(rs));
    EXPECT_EQ(rs->AsString(0), "x");
    api.mysql_free_result(rs);
    EXPECT_EQ(api.mysql_next_result(s.get()), -1);
}
