// Scripts on the real MariaDB server: an update script with DELIMITER $$ triggers, a procedure
// ended by a "/" line and statements that return result sets; failing statements under each
// error action; connecting on demand.
#include "db/MyAccess.h"
#include "db/MyClasses.h"
#include "db/MyScript.h"
#include "support/MariaDb.h"

#include "base/CodePage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void Configure(TMyConnection& c, const std::string& database = {}) {
    const auto& s = testdb::Server();
    c.SetServer(s.Host);
    c.SetPort(s.Port);
    c.SetUsername(s.User);
    c.SetPassword(s.Password);
    c.SetDatabase(database);
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + name;
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return path;
}

// An update script as the package ships them: Windows-1252 text with CR LF, the company
// database named through the macro, triggers between DELIMITER $$ commands, a procedure ended
// by a "/" line, statements that return rows.
const char* const kUpdateScript =
    "-- Aggiornamento 2.0: documenti\r\n"
    "DROP TRIGGER IF EXISTS &DatabaseName.tri_DODURI00;\r\n"
    "DROP PROCEDURE IF EXISTS &DatabaseName.p_totale;\r\n"
    "DELIMITER $$\r\n"
    "CREATE TRIGGER &DatabaseName.tri_DODURI00 AFTER INSERT ON &DatabaseName.doc\r\n"
    "FOR EACH ROW\r\n"
    "BEGIN\r\n"
    "  INSERT INTO &DatabaseName.registro (msg) VALUES (CONCAT('nuovo; ', NEW.id));\r\n"
    "  UPDATE &DatabaseName.contatori SET n = n + 1;\r\n"
    "END$$\r\n"
    "DELIMITER ;\r\n"
    "INSERT INTO &DatabaseName.doc VALUES (1, 10.50, 'perch\xE9');\r\n"
    "INSERT INTO &DatabaseName.doc VALUES (2, 3.25, 'citt\xE0 # non un commento');\r\n"
    "CREATE PROCEDURE &DatabaseName.p_totale()\r\n"
    "BEGIN\r\n"
    "  SELECT id, note FROM &DatabaseName.doc ORDER BY id;\r\n"
    "  SELECT SUM(totale) FROM &DatabaseName.doc;\r\n"
    "END;\r\n"
    "/\r\n"
    "SELECT * FROM &DatabaseName.doc;\r\n"
    "CALL &DatabaseName.p_totale();\r\n"
    "UPDATE &DatabaseName.contatori SET n = n * 10;\r\n";

TEST(ScriptServer, UpdateScriptWithTriggersProcedureAndResultSets) {
    testdb::Exec(
        "DROP DATABASE IF EXISTS script_upd; CREATE DATABASE script_upd CHARACTER SET latin1;"
        "CREATE TABLE script_upd.doc (id INT PRIMARY KEY, totale DECIMAL(10,2), note VARCHAR(40)) ENGINE=InnoDB;"
        "CREATE TABLE script_upd.registro (id INT AUTO_INCREMENT PRIMARY KEY, msg VARCHAR(80));"
        "CREATE TABLE script_upd.contatori (n INT); INSERT INTO script_upd.contatori VALUES (0);");
    const std::string path = WriteFile("script_upd.sql", kUpdateScript);

    TMyConnection connection;
    Configure(connection, "mysql");
    TMyScript script;
    script.Connection = &connection;
    std::vector<std::string> after, errors;
    script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) { after.push_back(sql); };
    script.OnError = [&](TDAScript*, const std::exception& e, const std::string& sql, TErrorAction& action) {
        errors.push_back(std::string(e.what()) + " | " + sql);
        action = eaContinue;
    };
    script.SQL().Clear();
    script.SQL().LoadFromFile(path);
    script.MacroByName("DatabaseName").SetValue("script_upd");
    const int count = script.Statements().Count();
    ASSERT_EQ(count, 11);
    int omitted = 0;
    for (const auto& st : script.Statements()) omitted += st.Omit;
    EXPECT_EQ(omitted, 2);
    EXPECT_EQ(script.Statements()[3].StatementType, stOrdinary);
    EXPECT_EQ(script.Statements()[7].StatementType, stStoredProgram);

    script.Execute();
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(static_cast<int>(after.size()), count - omitted);
    EXPECT_TRUE(connection.Connected());

    // The trigger fired for both rows, the statements after the result sets ran.
    EXPECT_EQ(testdb::QueryValue("SELECT COUNT(*) FROM script_upd.registro"), "2");
    EXPECT_EQ(testdb::QueryValue("SELECT msg FROM script_upd.registro ORDER BY id LIMIT 1"), "nuovo; 1");
    EXPECT_EQ(testdb::QueryValue("SELECT n FROM script_upd.contatori"), "20");
    // The 1252 text of the file reached the latin1 column as the same characters.
    EXPECT_EQ(testdb::QueryValue("SELECT HEX(note) FROM script_upd.doc WHERE id = 1"), "7065726368E9");
    EXPECT_EQ(testdb::QueryValue("SELECT COUNT(*) FROM information_schema.ROUTINES "
                                 "WHERE ROUTINE_SCHEMA = 'script_upd' AND ROUTINE_NAME = 'p_totale'"),
              "1");

    // The same list runs again on the same connection: the triggers and the procedure exist now,
    // so only the two DROP ... IF EXISTS make room; the inserts fail on their keys.
    after.clear();
    script.Execute();
    EXPECT_EQ(static_cast<int>(after.size()), count - omitted);
    EXPECT_EQ(errors.size(), 2u);
    testdb::Exec("DROP DATABASE script_upd");
}

// The updater's case: three statements, the second fails; with eaContinue all three are sent,
// AfterExecute counts three, OnError sees the server's error and the trimmed statement.
TEST(ScriptServer, FailingStatementUnderEachAction) {
    struct Case {
        TErrorAction Action;
        int AfterCalls;
        std::string Rows;
        bool Throws;
    };
    const Case cases[] = {
        {eaContinue, 3, "2", false},
        {eaAbort, 2, "1", false},
        {eaFail, 1, "1", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Action);
        testdb::Exec("DROP DATABASE IF EXISTS script_fail; CREATE DATABASE script_fail;"
                     "CREATE TABLE script_fail.t (a INT);");
        TMyConnection connection;
        Configure(connection);
        TMyScript script;
        script.Connection = &connection;
        int afterCalls = 0;
        std::vector<std::pair<int, std::string>> errors;
        script.AfterExecute = [&](TDAScriptProcessor*, const std::string&) { ++afterCalls; };
        script.OnError = [&](TDAScript*, const std::exception& e, const std::string& sql, TErrorAction& action) {
            const auto* my = dynamic_cast<const EMyError*>(&e);
            ASSERT_NE(my, nullptr);
            errors.emplace_back(my->ErrorCode(), sql);
            EXPECT_EQ(my->Message(), "\r\n#42S02Table 'script_fail.nope' doesn't exist");
            action = tc.Action;
        };
        script.SQL().SetText(
            "INSERT INTO &db.t VALUES (1);\n"
            "  INSERT INTO &db.nope VALUES (2)  ;\n"
            "INSERT INTO &db.t VALUES (3);");
        script.MacroByName("db").SetValue("script_fail");
        EXPECT_EQ(script.Statements().Count(), 3);
        if (tc.Throws)
            EXPECT_THROW(script.Execute(), EMyError);
        else
            script.Execute();
        EXPECT_EQ(afterCalls, tc.AfterCalls);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, 1146);
        EXPECT_EQ(errors[0].second, "INSERT INTO script_fail.nope VALUES (2)");
        EXPECT_EQ(testdb::QueryValue("SELECT COUNT(*) FROM script_fail.t"), tc.Rows);
    }
    testdb::Exec("DROP DATABASE script_fail");
}

// A statement the server stops after it has sent its column descriptions (max_statement_time,
// KILL QUERY from another session) ends with an error packet where a row would be. The script
// reports it as failed with the server's code, and the session goes on with the next statement.
TEST(ScriptServer, StatementStoppedAfterItsColumnDescriptionsFails) {
    const std::string killed = "SELECT SLEEP(30) AS script_kill_me";
    TMyConnection connection;
    Configure(connection);
    TMyScript script;
    script.Connection = &connection;
    std::vector<std::string> after;
    std::vector<std::pair<int, std::string>> errors;
    std::thread killer;
    script.BeforeExecute = [&](TDAScriptProcessor*, std::string& sql, bool&) {
        if (sql != killed) return;
        killer = std::thread([&] {
            // The statement is looked up by its text, so the look-up never finds itself.
            for (int i = 0; i < 600; ++i) {
                const std::string id = testdb::QueryValue(
                    "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = '" + killed + "'");
                if (!id.empty()) {
                    testdb::Exec("KILL QUERY " + id);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    };
    script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) { after.push_back(sql); };
    script.OnError = [&](TDAScript*, const std::exception& e, const std::string& sql, TErrorAction& action) {
        const auto* my = dynamic_cast<const EMyError*>(&e);
        ASSERT_NE(my, nullptr) << e.what();
        errors.emplace_back(my->ErrorCode(), my->Message() + " | " + sql);
        action = eaContinue;
    };
    script.SQL().SetText(
        "SET @script_stopped = 1;\n"
        "SET STATEMENT max_statement_time = 0.2 FOR SELECT SLEEP(30), 'x';\n" +
        killed + ";\n"
        "SELECT @script_stopped + 1;\n"
        "SET @script_stopped = 3;");
    script.Execute();
    if (killer.joinable()) killer.join();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].first, 1969);
    EXPECT_EQ(errors[0].second,
              "\r\n#70100Query execution was interrupted (max_statement_time exceeded) | "
              "SET STATEMENT max_statement_time = 0.2 FOR SELECT SLEEP(30), 'x'");
    EXPECT_EQ(errors[1].first, 1317);
    EXPECT_EQ(errors[1].second, "\r\n#70100Query execution was interrupted | " + killed);
    EXPECT_EQ(after.size(), 5u);
    // The statements after the stopped ones ran on the same session.
    TMyQuery q;
    q.SetConnection(&connection);
    q.SQL().SetText("SELECT @script_stopped");
    q.Open();
    EXPECT_EQ(q.FieldByName("@script_stopped")->AsString(), "3");
}

// A closed connection is opened by Execute (BeforeConnect included) and stays open; without a
// connection Execute fails before anything else.
TEST(ScriptServer, ConnectsOnDemand) {
    TMyScript script;
    script.SQL().SetText("SELECT 1");
    try {
        script.Execute();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Connection is not defined");
    }

    TMyConnection connection;
    int beforeConnect = 0;
    connection.BeforeConnect = [&](TCustomDAConnection*) {
        ++beforeConnect;
        Configure(connection);
    };
    script.Connection = &connection;
    script.SQL().SetText("SET @script_x = 1; SELECT @script_x");
    script.Execute();
    EXPECT_EQ(beforeConnect, 1);
    EXPECT_TRUE(connection.Connected());
    script.Execute();
    EXPECT_EQ(beforeConnect, 1);

    // With NoPreconnect and a closed connection, each statement fails on its own.
    connection.Close();
    script.NoPreconnect = true;
    int failures = 0;
    script.OnError = [&](TDAScript*, const std::exception&, const std::string&, TErrorAction& action) {
        ++failures;
        action = eaContinue;
    };
    script.Execute();
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(connection.Connected());
}

}  // namespace
