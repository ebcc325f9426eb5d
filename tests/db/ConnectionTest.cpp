// The connection component and the statement layer against the real MariaDB server (and a
// scripted one where the server's side must be watched).
#include "ProtoFakeServer.h"
#include "db/MyAccess.h"
#include "support/MariaDb.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Configure(TCustomMyConnection& c, const std::string& db = {}) {
    const auto& s = testdb::Server();
    c.SetServer(s.Host);
    c.SetPort(s.Port);
    c.SetUsername(s.User);
    c.SetPassword(s.Password);
    c.SetDatabase(db);
}

// Rows of a query run as a dataset's statement (first result set kept), tab-joined.
std::vector<std::string> Rows(TMyConnection& c, const std::string& sql) {
    c.InternalConnect();
    TMySQLCommand cmd(c.GetMySQLConnection());
    cmd.FRequestResultset = true;
    cmd.SetSQL(sql);
    cmd.Execute();
    std::vector<std::string> rows;
    while (cmd.FetchRow()) {
        std::string row;
        for (int i = 0; i < cmd.ResultSet()->FieldCount(); ++i)
            row += (i ? "\t" : "") + (cmd.ResultSet()->IsNull(i) ? "NULL" : cmd.ResultSet()->AsString(i));
        rows.push_back(row);
    }
    return rows;
}

int Exec(TMyConnection& c, const std::string& sql) {
    c.InternalConnect();
    TMySQLCommand cmd(c.GetMySQLConnection());
    cmd.SetSQL(sql);
    cmd.Execute();
    return cmd.RowsAffected();
}

template <class F>
EMyError CatchMyError(F&& f) {
    try {
        f();
    } catch (const EMyError& e) {
        return e;
    }
    ADD_FAILURE() << "no EMyError";
    return EMyError(0, "");
}

class Connection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // CTest runs the tests of a suite as separate processes, possibly side by side: the
        // set-up never drops what another test may be using. Row 4 is never changed.
        testdb::Exec(
            "CREATE DATABASE IF NOT EXISTS conn_main; CREATE DATABASE IF NOT EXISTS conn_other;"
            "CREATE TABLE IF NOT EXISTS conn_main.items (id INT PRIMARY KEY, qty INT, note VARCHAR(40)) "
            "  CHARACTER SET latin1;"
            "INSERT IGNORE INTO conn_main.items VALUES (1, 5, 'a'), (2, 5, 'b'), (3, 5, 'c'), (4, 9, 'd');");
    }
};

}  // namespace

TEST_F(Connection, OpenRunsTheEventsAroundTheLogin) {
    TMyConnection c;
    c.SetName("MyLibs");
    std::vector<std::string> log;
    c.BeforeConnect = [&](TCustomDAConnection* sender) {
        EXPECT_EQ(sender, &c);
        log.push_back("before connect");
        Configure(c, "conn_main");  // stores only: the connection is closed
    };
    c.AfterConnect = [&](TCustomDAConnection*) { log.push_back(c.Connected() ? "after connect (open)" : "?"); };
    c.BeforeDisconnect = [&](TCustomDAConnection*) { log.push_back("before disconnect"); };
    c.AfterDisconnect = [&](TCustomDAConnection*) { log.push_back(c.Connected() ? "?" : "after disconnect"); };
    int told = 0;
    c.RegisterClient(&told, [&](bool connected) { told += connected ? 1 : 10; });

    c.Open();
    c.Open();  // already open: nothing
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(Rows(c, "SELECT DATABASE()"), std::vector<std::string>{"conn_main"});
    EXPECT_GT(c.ServerVersion().Major, 0);
    c.Close();
    c.Close();
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(log, (std::vector<std::string>{"before connect", "after connect (open)", "before disconnect",
                                             "after disconnect"}));
    EXPECT_EQ(told, 11);
    c.UnRegisterClient(&told);
}

// A failing AfterConnect fails the Open: the connection must not stay open behind the error.
TEST_F(Connection, FailingAfterConnectLeavesTheConnectionClosed) {
    TMyConnection c;
    Configure(c);
    c.AfterConnect = [](TCustomDAConnection*) { throw EDatabaseError("refused by the handler"); };
    EXPECT_THROW(c.Open(), EDatabaseError);
    EXPECT_FALSE(c.Connected());
    c.AfterConnect = nullptr;
    c.Open();
    EXPECT_EQ(Rows(c, "SELECT 1"), std::vector<std::string>{"1"});
}

// Settings changed between two opens reach the internal object that the first open made.
// The backslash check is one query of the login, seen in the session's own SELECT count.
TEST_F(Connection, SettingsChangedAfterTheFirstOpenAreUsed) {
    TMyConnection c;
    Configure(c);
    c.Open();
    EXPECT_EQ(Rows(c, "SHOW SESSION STATUS LIKE 'Com_select'"), std::vector<std::string>{"Com_select\t0"});
    c.Close();
    c.CheckBackslashes = true;
    c.Open();
    EXPECT_EQ(Rows(c, "SHOW SESSION STATUS LIKE 'Com_select'"), std::vector<std::string>{"Com_select\t1"});
}

TEST_F(Connection, DefaultsOfTheComponent) {
    TMyConnection c;
    EXPECT_EQ(c.Port(), 3306);
    EXPECT_EQ(c.ConnectionTimeout(), 15);
    EXPECT_TRUE(c.LoginPrompt);
    EXPECT_TRUE(c.AutoCommit);
    EXPECT_TRUE(c.Direct());
    EXPECT_FALSE(c.Compress());
    EXPECT_EQ(c.Protocol(), mpDefault);
    EXPECT_FALSE(c.UseUnicode());
    EXPECT_EQ(c.Charset(), "");
    EXPECT_FALSE(c.Connected());
    c.Close();  // never opened: nothing
}

TEST_F(Connection, WrongPasswordThenRightOnTheSameComponent) {
    TMyConnection c;
    Configure(c);
    c.SetPassword("wrong");
    auto e = CatchMyError([&] { c.Open(); });
    EXPECT_EQ(e.ErrorCode(), 1045);
    EXPECT_EQ(e.Message().substr(0, 8), "\r\n#28000");
    EXPECT_FALSE(e.IsFatalError());
    EXPECT_FALSE(c.Connected());
    c.SetPassword(testdb::Server().Password);
    c.Open();
    EXPECT_TRUE(c.Connected());
}

TEST_F(Connection, LoginFailures) {
    struct Case {
        const char* name;
        std::string server;
        int port;
        std::string db;
        int code;
        std::string message;  // exact, or a prefix when it ends with "*"
    };
    const int unused = UnusedLoopbackPort();
    Case cases[] = {
        {"refused", "127.0.0.1", unused, "", 2003,
         "Can't connect to MySQL server on '127.0.0.1' (10061)\r\n"
         "Socket error on connect. WSAGetLastError return 10061($274D)"},
        {"host before a comma", "127.0.0.1,4444", unused, "", 2003,
         "Can't connect to MySQL server on '127.0.0.1' (10061)*"},
        {"unknown database", "127.0.0.1", testdb::Server().Port, "conn_missing", 1049,
         "\r\n#42000Unknown database 'conn_missing'"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TMyConnection c;
        Configure(c, tc.db);
        c.SetServer(tc.server);
        c.SetPort(tc.port);
        auto e = CatchMyError([&] { c.Open(); });
        EXPECT_EQ(e.ErrorCode(), tc.code);
        if (tc.message.back() == '*')
            EXPECT_EQ(e.Message().substr(0, tc.message.size() - 1), tc.message.substr(0, tc.message.size() - 1));
        else
            EXPECT_EQ(e.Message(), tc.message);
        EXPECT_FALSE(c.Connected());
    }
}

// Only the TCP transport exists: asking for a pipe, shared memory, a UNIX socket, TLS or the
// HTTP tunnel must fail with 2046, never quietly fall back to plain TCP.
TEST_F(Connection, ProtocolsWithoutATransportAreRefused) {
    for (TMyProtocol protocol : {mpSocket, mpPipe, mpMemory, mpSSL, mpHttp}) {
        SCOPED_TRACE(int(protocol));
        TMyConnection c;
        Configure(c);
        c.SetProtocol(protocol);
        auto e = CatchMyError([&] { c.Open(); });
        EXPECT_EQ(e.ErrorCode(), 2046);
        EXPECT_EQ(e.Message(), "Wrong or unknown protocol");
        EXPECT_FALSE(c.Connected());
    }
    TMyConnection tcp;
    Configure(tcp);
    tcp.SetProtocol(mpTCP);
    tcp.Open();
    EXPECT_TRUE(tcp.Connected());
}

TEST_F(Connection, ServerTextBeforeACommaIsTheHost) {
    TMyConnection c;
    Configure(c);
    c.SetServer("127.0.0.1,1234");
    c.Open();
    EXPECT_EQ(Rows(c, "SELECT 1"), std::vector<std::string>{"1"});
}

TEST_F(Connection, StatementsAndTheirOutcomes) {
    TMyConnection c;
    Configure(c, "conn_main");
    // Implicit connect: the statement opens the connection.
    EXPECT_EQ(Exec(c, "UPDATE items SET note = 'z' WHERE qty = 5"), 3);
    EXPECT_TRUE(c.Connected());
    // Matched rows, not changed rows (CLIENT_FOUND_ROWS): the same update again is still 3.
    EXPECT_EQ(Exec(c, "UPDATE items SET note = 'z' WHERE qty = 5"), 3);

    TMySQLCommand cmd(c.GetMySQLConnection());
    cmd.SetSQL("UPDATE items SET qty = qty WHERE id = 4");
    cmd.Execute();
    EXPECT_EQ(cmd.CursorState(), csInactive);
    EXPECT_FALSE(cmd.HasResultSet());

    // A script statement that returns rows has them all read and dropped.
    cmd.SetSQL("SELECT * FROM items");
    cmd.Execute();
    EXPECT_FALSE(cmd.HasResultSet());
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM items"), std::vector<std::string>{"4"});
}

TEST_F(Connection, MultiStatementTexts) {
    TMyConnection c;
    Configure(c, "conn_main");
    // A dataset sees the first result set: the SELECT after the SET.
    EXPECT_EQ(Rows(c, "SET @k = 4; SELECT note FROM items WHERE id = @k"), std::vector<std::string>{"d"});

    Exec(c, "DROP TABLE IF EXISTS multi; CREATE TABLE multi (v INT)");
    auto e = CatchMyError([&] { Exec(c, "INSERT INTO multi VALUES (1); INSERT INTO conn_missing_table VALUES (2)"); });
    EXPECT_EQ(e.ErrorCode(), 1146);
    EXPECT_EQ(e.Message().substr(0, 8), "\r\n#42S02");
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM multi"), std::vector<std::string>{"1"});  // the first took effect
    EXPECT_TRUE(c.Connected());
}

TEST_F(Connection, SyntaxErrorCarriesItsLineNumber) {
    TMyConnection c;
    Configure(c, "conn_main");
    auto e = CatchMyError([&] { Exec(c, "SELECT id\nFROM items\nWHERE WHERE id = 1"); });
    EXPECT_EQ(e.ErrorCode(), 1064);
    EXPECT_EQ(e.FLineNumber, 3);
    EXPECT_FALSE(e.IsKeyViolation());

    auto dup = CatchMyError([&] { Exec(c, "INSERT INTO items VALUES (1, 1, 'dup')"); });
    EXPECT_TRUE(dup.IsKeyViolation());
    EXPECT_EQ(dup.FLineNumber, 0);

    EXPECT_EQ(LastNumberIn("near 'x' at line 12"), 12);
    EXPECT_EQ(LastNumberIn("no digits here"), 0);
    EXPECT_EQ(LastNumberIn("12 at the start, then words"), 12);
}

TEST_F(Connection, VersionTexts) {
    struct Case {
        const char* text;
        int major, minor, release;
    } cases[] = {
        {"5.0.51a-community", 5, 0, 51},
        {"10.11.6-MariaDB-0+deb12u1", 10, 11, 6},
        {"5.5.5-10.11.19-MariaDB", 5, 5, 5},
        {"4.1", 4, 1, 0},
        {"", 0, 0, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        int a, b, r;
        ParseMySqlVersion(tc.text, a, b, r);
        EXPECT_EQ(a, tc.major);
        EXPECT_EQ(b, tc.minor);
        EXPECT_EQ(r, tc.release);
    }
}

TEST_F(Connection, SettersWhileOpen) {
    TMyConnection c;
    c.SetName("MyLibs");
    Configure(c, "conn_main");
    c.Open();
    c.SetDatabase("conn_other");  // selected at once
    EXPECT_EQ(Rows(c, "SELECT DATABASE()"), std::vector<std::string>{"conn_other"});
    c.SetDatabase("");  // only stored
    EXPECT_EQ(Rows(c, "SELECT DATABASE()"), std::vector<std::string>{"conn_other"});
    auto e = CatchMyError([&] { c.SetDatabase("conn_missing"); });
    EXPECT_EQ(e.ErrorCode(), 1049);

    try {
        c.SetCompress(true);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "MyLibs: Cannot perform this operation on an open connection");
    }
    EXPECT_FALSE(c.Compress());
    EXPECT_THROW(c.SetUseUnicode(true), EDatabaseError);

    bool toldClosed = false;
    c.RegisterClient(&toldClosed, [&](bool connected) { toldClosed = !connected; });
    c.SetPassword(testdb::Server().Password);  // unchanged: stays open
    EXPECT_TRUE(c.Connected());
    c.SetPassword("another");  // closes, and its clients with it
    EXPECT_FALSE(c.Connected());
    EXPECT_TRUE(toldClosed);
    c.SetCompress(true);  // closed: allowed
    EXPECT_TRUE(c.Compress());
    c.UnRegisterClient(&toldClosed);
}

TEST_F(Connection, ReconnectsAfterTheServerDropsTheConnection) {
    TMyConnection c;
    Configure(c, "conn_main");
    int lost = 0;
    std::vector<int> errors;
    c.OnError = [&](TCustomDAConnection*, EDAError& e, bool&) { errors.push_back(e.ErrorCode()); };
    c.OnConnectionLost = [&](TCustomDAConnection*) { ++lost; };
    c.Open();
    std::string first = Rows(c, "SELECT CONNECTION_ID()").at(0);
    testdb::Exec("KILL " + first);

    auto e = CatchMyError([&] { Rows(c, "SELECT note FROM items WHERE id = 4"); });
    EXPECT_TRUE(e.ErrorCode() == 2013 || e.ErrorCode() == 2006) << e.ErrorCode() << e.Message();
    EXPECT_TRUE(e.IsFatalError());
    EXPECT_EQ(errors, std::vector<int>{e.ErrorCode()});
    // Reconnected at once: the next query runs on a new session.
    EXPECT_TRUE(c.Connected());
    std::string second = Rows(c, "SELECT CONNECTION_ID()").at(0);
    EXPECT_NE(first, second);
    EXPECT_EQ(Rows(c, "SELECT note FROM items WHERE id = 4"), std::vector<std::string>{"d"});
    EXPECT_EQ(lost, 0);
}

TEST_F(Connection, FatalErrorWithoutServerClosesTheComponent) {
    // The server goes away for good: the reconnect fails, the connection ends up closed and
    // the first error is what the caller sees.
    TFakeMySqlServer server([](TFakeConnection& c, int index) {
        if (index > 0) return;  // the reconnect finds the socket closed at once
        c.Send(0, Greeting());
        std::string p;
        c.Read(p);
        c.Send(2, OkPayload());
        c.Read(p);
        c.Close();  // drop it in the middle of the query
    }, 2);
    TMyConnection c;
    c.SetServer("127.0.0.1");
    c.SetPort(server.Port());
    c.SetUsername("root");
    c.Open();
    auto e = CatchMyError([&] { Exec(c, "SELECT 1"); });
    EXPECT_EQ(e.ErrorCode(), 2013);
    EXPECT_EQ(e.Message(), "Lost connection to MySQL server during query");
    EXPECT_FALSE(c.Connected());
}

TEST_F(Connection, OnErrorCanTurnTheErrorIntoAnAbort) {
    TMyConnection c;
    Configure(c, "conn_main");
    c.OnError = [](TCustomDAConnection*, EDAError& e, bool& fail) { fail = e.ErrorCode() != 1146; };
    EXPECT_THROW(Exec(c, "SELECT * FROM conn_missing_table"), EAbort);
    EXPECT_THROW(Exec(c, "SELEC"), EMyError);
}

TEST_F(Connection, CloseSendsOneQuit) {
    TFakeMySqlServer server([&](TFakeConnection& c, int) {
        c.Send(0, Greeting());
        std::string p;
        c.Read(p);
        c.Send(2, OkPayload());
        std::uint8_t seq;
        while (c.Read(p, &seq)) server.Record(p);
    });
    {
        TMyConnection c;
        c.SetServer("127.0.0.1");
        c.SetPort(server.Port());
        c.Open();
        c.Close();
        c.Close();
        // With the program's settings the login is the only traffic of a connect.
    }
    server.Wait();
    EXPECT_EQ(server.Recorded(), std::vector<std::string>{"\x01"});
}

TEST_F(Connection, TextTravelsInTheAnsiCodePageUnlessUnicode) {
    TMyConnection c;
    Configure(c, "conn_main");
    EXPECT_EQ(Rows(c, "SELECT HEX('città €')"), std::vector<std::string>{"63697474E02080"});
    c.Close();
    c.SetUseUnicode(true);
    EXPECT_EQ(Rows(c, "SELECT HEX('città €'), @@character_set_client"),
              std::vector<std::string>{"63697474C3A020E282AC\tutf8mb3"});
}

TEST_F(Connection, CompressedConnection) {
    TMyConnection c;
    Configure(c, "conn_main");
    c.SetCompress(true);
    c.Open();
    EXPECT_TRUE(c.GetMySQLConnection()->GetMySQL()->net.Compress());
    auto rows = Rows(c, "SELECT seq, REPEAT('c', seq % 100) FROM seq_1_to_20000");
    ASSERT_EQ(rows.size(), 20000u);
    EXPECT_EQ(rows[19998], "19999\t" + std::string(99, 'c'));
    EXPECT_EQ(Exec(c, "UPDATE items SET qty = qty + 0 WHERE id <= 2"), 2);
}
