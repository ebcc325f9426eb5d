// Query datasets against the real MariaDB server: type mapping and value conversion of real
// columns, the wizard's four queries on a small catalogue, and server errors through Open.
#include "db/MyAccess.h"
#include "support/MariaDb.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each test gets its own unconnected TMyConnection; the queries in a test point at it and connect
// it on their first Open.
class QueryServer : public ::testing::Test {
protected:
    // Every test runs as a process of its own, several at a time: the tables are made once.
    static void SetUpTestSuite() {
        // Row 1 holds extreme values (largest INT UNSIGNED, smallest BIGINT, the lowest TIME,
        // padded CHAR, accented VARCHAR). Row 2 holds zero dates and empty strings, which the
        // empty sql_mode set just before the INSERT lets through. Row 3 is all NULL but id. In the
        // catalogue, KDF0102 has two version rows and the server trigger; KDF0103 has an empty
        // version table and no trigger.
        testdb::ExecOnce("qry_server",
            "DROP DATABASE IF EXISTS qry_types;"
            "CREATE DATABASE qry_types CHARACTER SET latin1;"
            "CREATE TABLE qry_types.t (id INT PRIMARY KEY, b TINYINT(1), ti TINYINT(4), ui INT UNSIGNED,"
            " bi BIGINT, de DECIMAL(10,2), d DATE, dt DATETIME, ts TIMESTAMP NULL DEFAULT NULL, tm TIME,"
            " ch CHAR(10), vc VARCHAR(40), tx TEXT, bt BIT(12), yr YEAR, fl DOUBLE) CHARACTER SET latin1;"
            "SET SESSION sql_mode='';"
            "INSERT INTO qry_types.t VALUES"
            " (1, 1, -5, 4294967295, -9223372036854775808, 12345.67, '2009-12-31', '2009-12-31 23:59:59',"
            "  '2009-12-31 23:59:58', '-838:59:59', 'ab   ', 'citt\xC3\xA0 perch\xC3\xA9 \xC3\xB2 \xC3\xB9 \xC3\xA8', 'memo',"
            "  b'101000000001', 2024, 0.5),"
            " (2, 0, 127, 0, 9223372036854775807, -0.01, '0000-00-00', '0000-00-00 00:00:00', NULL, '00:00:00',"
            "  '', 'x  ', '', b'0', 1901, -1e300),"
            " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
            // The wizard's catalogue: the library and two company databases.
            "DROP DATABASE IF EXISTS qry_vozivudad; DROP DATABASE IF EXISTS qry_KDF0102; DROP DATABASE IF EXISTS qry_KDF0103;"
            "CREATE DATABASE qry_vozivudad CHARACTER SET latin1;"
            "CREATE TABLE qry_vozivudad.librerie (nome VARCHAR(60), Studio CHAR(2), Ditta CHAR(2)) CHARACTER SET latin1;"
            "INSERT INTO qry_vozivudad.librerie VALUES ('Zeta S.r.l.', '01', '03'), ('Alfa S.p.A.', '01', '02');"
            "CREATE DATABASE qry_KDF0102 CHARACTER SET latin1;"
            "CREATE TABLE qry_KDF0102._versione (versione VARCHAR(10), VID VARCHAR(20)) CHARACTER SET latin1;"
            "INSERT INTO qry_KDF0102._versione VALUES ('5.1', '20240101'), ('5.0', '20230101');"
            "CREATE TABLE qry_KDF0102.t (a INT);"
            "CREATE TRIGGER qry_KDF0102.tri_DODURI00 BEFORE INSERT ON qry_KDF0102.t FOR EACH ROW SET NEW.a = 1;"
            "CREATE DATABASE qry_KDF0103 CHARACTER SET latin1;"
            "CREATE TABLE qry_KDF0103._versione (versione VARCHAR(10), VID VARCHAR(20)) CHARACTER SET latin1;");
    }

    // The default database is qry_types, so an unqualified `t` resolves there.
    // WizardCatalogueQueries changes it before any Open.
    void SetUp() override {
        const auto& s = testdb::Server();
        Conn.SetName("MyLibs");
        Conn.SetServer(s.Host);
        Conn.SetPort(s.Port);
        Conn.SetUsername(s.User);
        Conn.SetPassword(s.Password);
        Conn.SetDatabase("qry_types");
    }

    TMyConnection Conn;
};

// Keys each field by name as "TypeName:Size", so comparing the map ignores column order.
std::map<std::string, std::string> FieldsOf(TMyQuery& q) {
    std::map<std::string, std::string> m;
    for (TField* f : q.Fields()) m[f->FieldName()] = std::string(FieldTypeName(f->DataType())) + ":" + std::to_string(f->Size());
    return m;
}

// Reads the current record, spelling NULL as "NULL" so that a NULL and an empty string stay
// distinct.
std::vector<std::string> RowOf(TMyQuery& q) {
    std::vector<std::string> v;
    for (TField* f : q.Fields()) v.push_back(f->IsNull() ? "NULL" : f->AsString());
    return v;
}

TEST_F(QueryServer, TypesAndValuesOfRealColumns) {
    TMyQuery q("qry");
    q.SetConnection(&Conn);
    q.SQL().SetText("SELECT * FROM t ORDER BY id");
    q.Open();  // connects the connection itself
    EXPECT_TRUE(Conn.Connected());
    // Under default options TINYINT(1) becomes Boolean and TINYINT(4) Smallint. INT UNSIGNED
    // becomes Largeint because its top value does not fit Integer. DECIMAL becomes Float and BIT
    // and YEAR become integers. Strings keep their declared length and TEXT is capped at 65535.
    const std::map<std::string, std::string> expected = {
        {"id", "Integer:0"},    {"b", "Boolean:0"},     {"ti", "Smallint:0"},  {"ui", "Largeint:0"},
        {"bi", "Largeint:0"},   {"de", "Float:0"},      {"d", "Date:0"},       {"dt", "DateTime:0"},
        {"ts", "DateTime:0"},   {"tm", "Time:0"},       {"ch", "String:10"},   {"vc", "String:40"},
        {"tx", "Memo:65535"},   {"bt", "Largeint:0"},   {"yr", "Word:0"},      {"fl", "Float:0"},
    };
    EXPECT_EQ(FieldsOf(q), expected);
    // Open leaves the cursor on the first of the three rows.
    ASSERT_EQ(q.RecordCount(), 3);
    // b'101000000001' reads as 2048 + 512 + 1 = 2561. The padded CHAR 'ab   ' comes back as "ab",
    // and the latin1 VARCHAR returns the same bytes that were inserted.
    EXPECT_EQ(RowOf(q), (std::vector<std::string>{
                            "1", "True", "-5", "4294967295", "-9223372036854775808", "12345.67", "2009-12-31",
                            "2009-12-31 23:59:59", "2009-12-31 23:59:58", "-838:59:59", "ab",
                            "citt\xC3\xA0 perch\xC3\xA9 \xC3\xB2 \xC3\xB9 \xC3\xA8", "memo", "2561", "2024", "0.5"}));
    // Row 2: the DOUBLE -1e300 prints as "-1e+300".
    q.Next();
    // Zero dates are NULL; an empty CHAR or VARCHAR is an empty value, not NULL.
    EXPECT_EQ(RowOf(q), (std::vector<std::string>{"2", "False", "127", "0", "9223372036854775807", "-0.01", "NULL",
                                                  "NULL", "NULL", "00:00:00", "", "x  ", "", "0", "1901", "-1e+300"}));
    // Row 3 is all NULL apart from its id.
    q.Next();
    const auto nulls = RowOf(q);
    EXPECT_EQ(nulls[0], "3");
    for (std::size_t i = 1; i < nulls.size(); ++i) EXPECT_EQ(nulls[i], "NULL") << i;
    // The accessors on a NULL field do not throw: AsBoolean gives false and AsString gives an
    // empty string.
    EXPECT_EQ(q.FieldByName("b")->AsBoolean(), false);
    EXPECT_EQ(q.FieldByName("ch")->AsString(), "");
}

TEST_F(QueryServer, ZeroDatesWithoutNullForZeroDateAndUntrimmedChar) {
    TMyQuery q("qry");
    q.SetConnection(&Conn);
    q.Options.NullForZeroDate = false;
    q.Options.TrimFixedChar = false;
    // ORDER BY id puts row 1 first, so the cursor starts on the padded CHAR.
    q.SQL().SetText("SELECT d, dt, ch FROM t WHERE id = 2 OR id = 1 ORDER BY id");
    q.Open();
    EXPECT_EQ(q.FieldByName("ch")->AsString(), "ab");  // the server itself strips CHAR padding
    q.Next();
    // With NullForZeroDate off, both zero dates come back as 0100-01-01 instead of NULL.
    EXPECT_EQ(RowOf(q), (std::vector<std::string>{"0100-01-01", "0100-01-01", ""}));
}

TEST_F(QueryServer, ExpressionsAndTimestampsOfComputedColumns) {
    TMyQuery q("qry");
    q.SetConnection(&Conn);
    // The 70000-character REPEAT is past the 65535 cap, so it maps to a memo, yet its full value
    // is read. `NULL AS n` has a column type of its own and still reads as NULL.
    q.SQL().SetText("SELECT CAST('-838:59:59' AS TIME) AS t, 1.5 * 2 AS f, REPEAT('x', 70000) AS big, NULL AS n");
    q.Open();
    EXPECT_EQ(q.FieldByName("t")->AsString(), "-838:59:59");
    EXPECT_EQ(q.FieldByName("f")->AsFloat(), 3.0);
    EXPECT_EQ(q.FieldByName("big")->AsString().size(), 70000u);
    EXPECT_TRUE(q.FieldByName("n")->IsNull());
}

TEST_F(QueryServer, WizardCatalogueQueries) {
    // Set before the first Open, so the unqualified `librerie` resolves in the catalogue database.
    Conn.SetDatabase("qry_vozivudad");
    TMyQuery qryDitte("qryDitte"), qryVersione("qryVersione"), qryTriggersServer("qryTriggersServer"),
        qryTriggersClient("qryTriggersClient");
    // All four queries share one connection and run interleaved on it.
    for (TMyQuery* q : {&qryDitte, &qryVersione, &qryTriggersServer, &qryTriggersClient}) q->SetConnection(&Conn);
    qryDitte.SQL().SetText("SELECT * FROM librerie ORDER BY nome ASC");
    qryVersione.SQL().SetText("SELECT * FROM &database");
    qryTriggersServer.SQL().SetText("show triggers in &database where `Trigger`='tri_DODURI00';");
    qryTriggersClient.SQL().SetText("show triggers in &database where `Trigger`='tci_DODURI00';");

    std::vector<std::string> catalogue;
    // qryDitte stays open for the whole loop while the other three queries open and close on the
    // same connection.
    qryDitte.Open();
    for (; !qryDitte.Eof(); qryDitte.Next()) {
        // Studio '01' plus Ditta '02' gives "qry_KDF0102".
        const std::string db = "qry_KDF" + qryDitte.FieldByName("Studio")->AsString() + qryDitte.FieldByName("Ditta")->AsString();
        qryTriggersServer.MacroByName("database").SetValue(db);
        qryTriggersServer.Open();
        qryTriggersClient.MacroByName("database").SetValue(db);
        qryTriggersClient.Open();
        qryVersione.MacroByName("database").SetValue(db + "._versione");
        qryVersione.Open();
        // Each entry is name|database|versione|VID|counts. The counts are the server trigger rows
        // followed by the client trigger rows, so "10" means only tri_DODURI00 exists. An empty
        // version table gives "-".
        catalogue.push_back(qryDitte.FieldByName("nome")->AsString() + "|" + db + "|" +
                            (qryVersione.IsEmpty() ? "-" : qryVersione.FieldByName("versione")->AsString() + "|" +
                                                                qryVersione.FieldByName("VID")->AsString()) +
                            "|" + std::to_string(qryTriggersServer.RecordCount()) + std::to_string(qryTriggersClient.RecordCount()));
        // An Open on an open query does nothing, so closing here makes the next iteration's Opens
        // run again.
        qryVersione.Close();
        qryTriggersServer.Close();
        qryTriggersClient.Close();
    }
    // ORDER BY nome puts Alfa (KDF0102) before Zeta (KDF0103), whatever the insertion order.
    EXPECT_EQ(catalogue, (std::vector<std::string>{"Alfa S.p.A.|qry_KDF0102|5.1|20240101|10", "Zeta S.r.l.|qry_KDF0103|-|00"}));
    EXPECT_TRUE(qryDitte.Active());

    // A name the server does not know: the server's error comes back unchanged from Open.
    qryVersione.MacroByName("database").SetValue("qry_KDF9999._versione");
    try {
        qryVersione.Open();
        FAIL() << "no exception";
    } catch (const EMyError& e) {
        // The code is the server's own, carried by EMyError rather than replaced by a local
        // message.
        EXPECT_EQ(e.ErrorCode(), 1146);
    }
    // A failed Open leaves the query closed.
    EXPECT_FALSE(qryVersione.Active());
    // An empty macro: "SELECT * FROM " goes to the server, which refuses it.
    qryVersione.MacroByName("database").SetValue("");
    try {
        qryVersione.Open();
        FAIL() << "no exception";
    } catch (const EMyError& e) {
        // The empty FROM is refused by the server's parser; nothing checks the empty macro
        // locally.
        EXPECT_EQ(e.ErrorCode(), 1064);
    }
    // The connection is fine for the next query after both failures, and after closing it
    // the queries are closed too.
    qryVersione.MacroByName("database").SetValue("qry_KDF0102._versione");
    qryVersione.Open();
    EXPECT_EQ(qryVersione.RecordCount(), 2);
    // Closing the connection closes every query bound to it, including qryDitte, which stayed open
    // since the loop.
    Conn.Close();
    EXPECT_FALSE(qryVersione.Active());
    EXPECT_FALSE(qryDitte.Active());
}

TEST_F(QueryServer, StatementWithoutResultSetAndMultiStatementText) {
    TMyQuery q("qry");
    q.SetConnection(&Conn);
    // DO runs but returns no result set, so Open refuses it.
    q.SQL().SetText("DO 1");
    try {
        q.Open();
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Query must return exactly result set - use Execute");
    }
    // The SET yields no result set. Open takes the first one that has columns, `SELECT @x`, and
    // leaves `SELECT 2` unread.
    q.SQL().SetText("SET @x = 7; SELECT @x AS x; SELECT 2");
    q.Open();
    EXPECT_EQ(q.FieldByName("x")->AsString(), "7");
    q.Close();
    // The rest of the results were drained: the connection takes the next command.
    q.SQL().SetText("SELECT 3 AS y");
    q.Open();
    EXPECT_EQ(q.FieldByName("y")->AsInteger(), 3);
}

TEST_F(QueryServer, AccentedMacroValueReachesTheServerAs1252) {
    TMyQuery q("qry");
    q.SetConnection(&Conn);
    // One macro replaces each of the three `&w` occurrences.
    q.SQL().SetText("SELECT vc = &w AS same, LENGTH(&w) AS bytes, &w AS back FROM t WHERE id = 1");
    // Macros are substituted as raw text, so the quotes are part of the value and make a SQL
    // string literal. The literal is 23 bytes here (five accented letters of two bytes each) and
    // 18 once sent.
    q.MacroByName("w").SetValue("'citt\xC3\xA0 perch\xC3\xA9 \xC3\xB2 \xC3\xB9 \xC3\xA8'");
    q.Open();
    EXPECT_EQ(q.FieldByName("same")->AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("bytes")->AsInteger(), 18);  // one byte per letter on the wire and on disk
    EXPECT_EQ(q.FieldByName("back")->AsString(), "citt\xC3\xA0 perch\xC3\xA9 \xC3\xB2 \xC3\xB9 \xC3\xA8");
}

}  // namespace
