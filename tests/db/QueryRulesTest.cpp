// The query dataset's own rules (final SQL, macros, open/close on changes, failures), over a
// connection stand-in that records what it is asked to run. The same dataset against the real
// server is in QueryServerTest.cpp.
#include "db/MyAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TRows : public TMySqlRowSource {
public:
    std::vector<TMYSQL_FIELD> Cols;
    std::vector<std::vector<std::string>> Rows;
    std::size_t Next = 0;
    const std::vector<TMYSQL_FIELD>& Columns() const override { return Cols; }
    bool FetchRow(std::vector<TMySqlValue>& values) override {
        if (Next >= Rows.size()) return false;
        values.clear();
        for (auto& v : Rows[Next]) values.push_back(v == "\\N" ? TMySqlValue{} : TMySqlValue{v.data(), v.size()});
        ++Next;
        return true;
    }
};

TMYSQL_FIELD Column(const char* name, int type, int length) {
    return MakeMySqlField(name, name, "t", "t", 0, type, length, 8, 0, false, true);
}

// Answers every text with two columns (nome CHAR(10), VID VARCHAR(20)) and the rows in `Rows`;
// a text starting with "UPDATE" gets no result set.
class TRecordingQuery : public TCustomMyDataSet {
public:
    using TCustomMyDataSet::TCustomMyDataSet;
    bool Defined = true;
    bool Connected = false;
    int Connects = 0;
    std::vector<std::string> Sent;
    std::vector<std::vector<std::string>> Rows = {{"Alfa  ", "100"}, {"Beta", "\\N"}};

protected:
    bool HasConnection() const override { return Defined; }
    bool IsConnected() const override { return Connected; }
    void Connect() override {
        ++Connects;
        Connected = true;
    }
    std::unique_ptr<TMySqlRowSource> ExecuteQuery(const std::string& sql) override {
        Sent.push_back(sql);
        if (sql.rfind("UPDATE", 0) == 0) return nullptr;
        auto r = std::make_unique<TRows>();
        r->Cols = {Column("nome", MYSQL_TYPE_STRING, 10), Column("VID", MYSQL_TYPE_VAR_STRING, 20)};
        r->Rows = Rows;
        return r;
    }
    TMySqlServerVersion ServerVersion() const override { return {10, 11, 6}; }
};

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

TEST(QueryRules, VersionQueryAsTheWizardUsesIt) {
    TRecordingQuery q("qryVersione");
    q.SQL().SetText("SELECT * FROM &database\r\n  \r\n");
    ASSERT_EQ(q.Macros().Count(), 1);
    q.MacroByName("DATABASE").SetValue("KDF0102._versione");
    q.Open();
    EXPECT_EQ(q.Sent, (std::vector<std::string>{"SELECT * FROM KDF0102._versione"}));
    EXPECT_EQ(q.Connects, 1);
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("NOME")->AsString(), "Alfa");  // CHAR trimmed
    std::vector<std::string> vids;
    for (; !q.Eof(); q.Next()) vids.push_back(q.FieldByName("vid")->IsNull() ? "null" : q.FieldByName("vid")->AsString());
    EXPECT_EQ(vids, (std::vector<std::string>{"100", "null"}));
    // Open on an open query does nothing: the cursor stays at the end.
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.Sent.size(), 1u);
    q.Close();
    EXPECT_EQ(q.FieldCount(), 0);  // fields are made per Open
    // An empty macro leaves "SELECT * FROM " for the server to judge.
    q.MacroByName("database").SetValue("");
    q.Open();
    EXPECT_EQ(q.Sent.back(), "SELECT * FROM ");
    EXPECT_EQ(q.Connects, 1);  // stays connected
}

TEST(QueryRules, MacroValueChangesCloseOnlyWhenUsedAndDifferent) {
    TRecordingQuery q("qryTriggersServer");
    q.SQL().SetText("show triggers in &database where `Trigger`='tri_DODURI00';");
    q.MacroByName("database").SetValue("KDF0102");
    q.Open();
    q.MacroByName("database").SetValue("KDF0102");  // same value
    EXPECT_TRUE(q.Active());
    q.MacroByName("database").SetValue("KDF0103");
    EXPECT_FALSE(q.Active());
    q.Open();
    EXPECT_EQ(q.Sent.back(), "show triggers in KDF0103 where `Trigger`='tri_DODURI00';");
    // A text change closes, and keeps the value of a macro still used.
    q.SQL().SetText("SELECT * FROM &Database._versione");
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.MacroByName("database").Value(), "KDF0103");
    EXPECT_EQ(q.Macros()[0].Name(), "database");  // the kept macro keeps its name
    EXPECT_FALSE(q.Prepared());
    EXPECT_TRUE(q.FieldDefsStale());
    q.Open();
    EXPECT_FALSE(q.FieldDefsStale());
    // A macro that the text does not use (added by hand) does not close the query.
    q.Macros().Add("unused").SetValue("x");
    EXPECT_TRUE(q.Active());
    // The text writes "&Database", the macro is "database": it is used, so the query closes.
    q.Macros()[0].SetActive(false);
    EXPECT_FALSE(q.Active());
}

TEST(QueryRules, EmptyResultAndFailures) {
    TRecordingQuery q("qry");
    q.Rows.clear();
    q.SQL().SetText("SELECT nome, VID FROM librerie");
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.Bof());
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { q.FieldByName("missing"); }), "qry: Field 'missing' not found");
    EXPECT_EQ(ErrorOf([&] { q.MacroByName("database"); }), "qry: Macro database not found");
    q.Close();

    q.SQL().SetText("UPDATE t SET a = 1");
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "Query must return exactly result set - use Execute");
    EXPECT_FALSE(q.Active());
    q.SQL().Clear();
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "qry: No SQL statement provided");
    q.Defined = false;
    q.SQL().SetText("SELECT 1");
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "Connection is not defined");
    EXPECT_EQ(ErrorOf([&] { q.SQL().SetText("SELECT &a\f"); }), "Parser: The unknown symbol '\f'  $000C");
}

}  // namespace
