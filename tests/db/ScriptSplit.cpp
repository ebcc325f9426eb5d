// Splitting scripts into statements: the statement list, its read-back by lines and columns,
// and the same statements when the script splits as it runs. No server: a recording script
// stands in for the connection (ScriptServer.cpp runs scripts on the real server).
#include "ScriptFake.h"

#include "base/CodePage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Stmt {
    std::string Text;
    int Type = stOrdinary;
    bool Omit = false;
    bool operator==(const Stmt&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stmt& s) {
    return os << "{\"" << s.Text << "\"," << s.Type << "," << (s.Omit ? "omit" : "run") << "}";
}

std::vector<Stmt> ListOf(TRecordingScript& script) {
    std::vector<Stmt> out;
    for (const auto& st : script.Statements()) out.push_back({st.SQL(), st.StatementType, st.Omit});
    return out;
}

// Statements as a run without a list meets them (BeforeExecute sees omitted ones too).
std::vector<Stmt> RunOf(const std::string& text) {
    TRecordingScript script;
    script.SQL().SetText(text);
    std::vector<Stmt> out;
    script.BeforeExecute = [&](TDAScriptProcessor*, std::string& sql, bool& omit) { out.push_back({sql, -1, omit}); };
    script.Execute();
    return out;
}

constexpr int D = stDelimiter, P = stStoredProgram;

// SQL keeps lines and joins them with CR LF: every line end of an input reads back as CR LF.
std::string CrLf(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            out += "\r\n";
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(ScriptSplit, Rules) {
    struct Case {
        const char* Name;
        std::string Input;
        std::vector<Stmt> Want;
    };
    const std::vector<Case> cases = {
        {"two delimited, one at the end", "SELECT 1; SELECT 2;\nSELECT 3",
         {{"SELECT 1"}, {"SELECT 2"}, {"SELECT 3"}}},
        {"empty statements are dropped", ";;SELECT 1;; ;\t\r\n;", {{"SELECT 1"}}},
        {"empty text", "", {}},
        {"only blanks and delimiters", " ; ;\r\n ", {}},
        {"delimiter in quotes, names and comments",
         "SELECT 'a;b', \"c;d\", `e;f` -- g;h\n# i;j\n/* k;\r\nl */ FROM t; SELECT 2",
         {{"SELECT 'a;b', \"c;d\", `e;f` -- g;h\n# i;j\n/* k;\r\nl */ FROM t"}, {"SELECT 2"}}},
        {"escaped quote keeps the string open", "SELECT 'a\\';b'; SELECT 2", {{"SELECT 'a\\';b'"}, {"SELECT 2"}}},
        {"dash dash directly before the delimiter is no comment", "SELECT 1 --;SELECT 2",
         {{"SELECT 1 --"}, {"SELECT 2"}}},
        {"leading comment belongs to the statement", "-- head\r\nSELECT 1;", {{"-- head\r\nSELECT 1"}}},
        {"trailing comment is a statement of its own", "SELECT 1;\r\n-- the end", {{"SELECT 1"}, {"-- the end"}}},
        {"blank before the delimiter stays", "SELECT 1 \r\n;", {{"SELECT 1 \r\n"}}},
        {"DELIMITER $$ around a trigger",
         "DELIMITER $$\r\nCREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET @a = 1; SET @b = 2; END$$\r\n"
         "DELIMITER ;\r\nSELECT 1;",
         {{"DELIMITER $$", D, true},
          {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET @a = 1; SET @b = 2; END"},
          {"DELIMITER ;", D, true},
          {"SELECT 1"}}},
        {"DELIMITER // around a procedure, script ends in DELIMITER ;",
         "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END //\nDELIMITER ;",
         {{"DELIMITER //", D, true}, {"CREATE PROCEDURE p() BEGIN SELECT 1; END "}, {"DELIMITER ;", D, true}}},
        {"one-character delimiter set by DELIMITER",
         "DELIMITER |\nSELECT 1; SELECT 2|SELECT 3|\nDELIMITER ;\nSELECT 4;",
         {{"DELIMITER |", D, true}, {"SELECT 1; SELECT 2"}, {"SELECT 3"}, {"DELIMITER ;", D, true}, {"SELECT 4"}}},
        {"two-character delimiter inside a string does not end", "DELIMITER $$\nSELECT '$$' $$",
         {{"DELIMITER $$", D, true}, {"SELECT '$$' "}}},
        {"DELIMITER with the delimiter in force right after the value", "DELIMITER $$;SELECT 1$$",
         {{"DELIMITER $$", D, true}, {"SELECT 1"}}},
        // The delimiter that ends a DELIMITER command is not part of its text.
        {"DELIMITER ; while ; is in force", "DELIMITER ;\nSELECT 1;", {{"DELIMITER ", D, true}, {"SELECT 1"}}},
        {"DELIMITER $$ again keeps $$", "DELIMITER $$\nDELIMITER $$\nSELECT 1$$",
         {{"DELIMITER $$", D, true}, {"DELIMITER ", D, true}, {"SELECT 1"}}},
        {"lower-case delimiter command", "delimiter //\nSELECT 1//", {{"delimiter //", D, true}, {"SELECT 1"}}},
        {"a column named delimiter is no command", "CREATE TABLE t (delimiter CHAR(1)); SELECT 2",
         {{"CREATE TABLE t (delimiter CHAR(1))"}, {"SELECT 2"}}},
        {"CREATE PROCEDURE runs to the lone slash line",
         "CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND;\n/\nSELECT 3;",
         {{"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND;\n", P}, {"SELECT 3"}}},
        {"CREATE FUNCTION without slash runs to the end",
         "CREATE FUNCTION f() RETURNS INT BEGIN RETURN 1; END; SELECT 2;",
         {{"CREATE FUNCTION f() RETURNS INT BEGIN RETURN 1; END; SELECT 2;", P}}},
        {"comment between CREATE and TRIGGER", "create /* c */ trigger t x; y;\n/",
         {{"create /* c */ trigger t x; y;\n", P}}},
        {"DEFINER clause: no stored-program statement",
         "CREATE DEFINER=root TRIGGER t BEFORE INSERT ON x FOR EACH ROW SET @a = 1; SELECT 2",
         {{"CREATE DEFINER=root TRIGGER t BEFORE INSERT ON x FOR EACH ROW SET @a = 1"}, {"SELECT 2"}}},
        {"lone slash ends an ordinary statement", "SELECT 1\n/\nSELECT 2\r\n/  \r\nSELECT 3\r/",
         {{"SELECT 1\n"}, {"SELECT 2\r\n"}, {"SELECT 3\r"}}},
        {"slash inside a line or followed by text does not end", "SELECT 6 / 2\n/ 3;\n/x;",
         {{"SELECT 6 / 2\n/ 3"}, {"/x"}}},
        {"slash lines alone make no statement", "/\n/\nSELECT 1", {{"SELECT 1"}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TRecordingScript script;
        script.SQL().SetText(tc.Input);
        const auto list = ListOf(script);
        std::vector<Stmt> want = tc.Want;
        for (auto& w : want) w.Text = CrLf(w.Text);
        EXPECT_EQ(list, want);
        EXPECT_EQ(script.Statements().Count(), static_cast<int>(tc.Want.size()));
        // Splitting as the run goes gives the same texts and Omit flags.
        const auto run = RunOf(tc.Input);
        ASSERT_EQ(run.size(), list.size());
        for (std::size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(run[i].Text, list[i].Text);
            EXPECT_EQ(run[i].Omit, list[i].Omit);
        }
    }
}

TEST(ScriptSplit, PositionsAndReadBack) {
    TRecordingScript script;
    // Lines: 0 "  SELECT 1;  SELECT", 1 "  2;", 2 "-- c", 3 "x"
    script.SQL().SetText("  SELECT 1;  SELECT\r\n  2;\r\n-- c\r\nx");
    auto& list = script.Statements();
    ASSERT_EQ(list.Count(), 3);
    struct Want {
        std::int64_t StartPos, EndPos, StartLine, StartOffset, EndLine, EndOffset;
        std::string Text;
    };
    const Want want[] = {
        {2, 9, 0, 2, 0, 9, "SELECT 1"},
        {13, 23, 0, 13, 1, 2, "SELECT\r\n  2"},
        {27, 33, 2, 0, 3, 0, "-- c\r\nx"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& st = list[i];
        EXPECT_EQ(st.StartPos, want[i].StartPos);
        EXPECT_EQ(st.EndPos, want[i].EndPos);
        EXPECT_EQ(st.StartLine, want[i].StartLine);
        EXPECT_EQ(st.StartOffset, want[i].StartOffset);
        EXPECT_EQ(st.EndLine, want[i].EndLine);
        EXPECT_EQ(st.EndOffset, want[i].EndOffset);
        EXPECT_EQ(st.SQL(), want[i].Text);
        // The positions index the script text (lines joined with CR LF).
        EXPECT_EQ(script.SQL().Text().substr(st.StartPos, st.EndPos - st.StartPos + 1), want[i].Text);
    }
}

// Positions and columns count UTF-16 code units of the script text: an accented letter or a euro
// sign is one, a character outside the Basic Multilingual Plane two. Every statement's positions
// cut its text out of the UTF-16 text, and its lines and columns read it back from the lines.
TEST(ScriptSplit, PositionsCountUtf16CodeUnits) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::array<std::int64_t, 6>> want;  // StartPos EndPos StartLine StartOffset EndLine EndOffset
    } cases[] = {
        {"accents and a euro sign before the statement",
         "SELECT '\xC3\xA9\xE2\x82\xAC';  SELECT 2",  // SELECT 'é€';  SELECT 2
         {{0, 10, 0, 0, 0, 10}, {14, 21, 0, 14, 0, 21}}},
        {"a character outside the BMP counts two, also across lines",
         "SELECT '\xF0\x9F\x98\x80' AS a\r\n  , 2;\r\n\xC3\xA8;",  // SELECT '😀' AS a / , 2; / è;
         {{0, 22, 0, 0, 1, 4}, {26, 26, 2, 0, 2, 0}}},
        {"two-character delimiter after an accented string",
         "DELIMITER $$\r\nSELECT '\xC3\xA8'$$\r\nSELECT '\xF0\x9F\x98\x80'$$",
         {{0, 11, 0, 0, 0, 11}, {14, 23, 1, 0, 1, 9}, {28, 38, 2, 0, 2, 10}}},
        {"a stored program ended by a slash line",
         "CREATE PROCEDURE p() SELECT '\xC3\xA9';\r\n/\r\nSELECT 1",
         {{0, 33, 0, 0, 0, 33}, {37, 44, 2, 0, 2, 7}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TRecordingScript script;
        script.SQL().SetText(tc.input);
        const std::u16string text16 = Utf8ToUtf16(script.SQL().Text());
        const auto& list = script.Statements();
        ASSERT_EQ(list.Count(), static_cast<int>(tc.want.size()));
        for (int i = 0; i < list.Count(); ++i) {
            SCOPED_TRACE(i);
            const TDAStatement& st = list[i];
            const auto& w = tc.want[static_cast<std::size_t>(i)];
            EXPECT_EQ((std::array<std::int64_t, 6>{st.StartPos, st.EndPos, st.StartLine, st.StartOffset, st.EndLine,
                                                   st.EndOffset}),
                      w);
            EXPECT_EQ(Utf16ToUtf8(text16.substr(static_cast<std::size_t>(st.StartPos),
                                                static_cast<std::size_t>(st.EndPos - st.StartPos + 1))),
                      st.SQL());
        }
        // Running the list reads the same texts back as splitting while running.
        const auto run = RunOf(tc.input);
        ASSERT_EQ(run.size(), static_cast<std::size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(run[static_cast<std::size_t>(i)].Text, list[i].SQL());
    }
}

// The same script with CR LF, LF or CR line ends: the same statements, each read back with the
// line ends of the SQL lines (joined with CR LF).
TEST(ScriptSplit, LineEnds) {
    const std::string lf =
        "DELIMITER $$\n"
        "CREATE TRIGGER t BEFORE INSERT ON x\n"
        "FOR EACH ROW BEGIN\n"
        "  SET @a = 'x;y';\n"
        "END$$\n"
        "DELIMITER ;\n"
        "/* z */ SELECT 1;\n";
    auto with = [&](const std::string& eol) {
        std::string s;
        for (char c : lf) {
            if (c == '\n')
                s += eol;
            else
                s += c;
        }
        return s;
    };
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        TRecordingScript script;
        script.SQL().SetText(with(eol));
        EXPECT_EQ(script.SQL().Count(), 7);
        const auto list = ListOf(script);
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[1].Text,
                  "CREATE TRIGGER t BEFORE INSERT ON x\r\nFOR EACH ROW BEGIN\r\n  SET @a = 'x;y';\r\nEND");
        EXPECT_EQ(script.Statements()[1].StartLine, 1);
        EXPECT_EQ(script.Statements()[1].EndLine, 4);
        EXPECT_EQ(script.Statements()[1].EndOffset, 2);
        EXPECT_EQ(list[3].Text, "/* z */ SELECT 1");
        EXPECT_EQ(script.Statements()[3].StartLine, 6);
    }
}

// SQL.LoadFromFile: a byte-order mark selects UTF-8, UTF-16 LE or BE, otherwise Windows-1252.
TEST(ScriptSplit, LoadFromFileWithByteOrderMarks) {
    const std::string text = "SELECT 'perch\xC3\xA9';\r\nSELECT 'citt\xC3\xA0'";  // UTF-8
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    const Case cases[] = {
        {"UTF-8 BOM", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE BOM", "\xFF\xFE" + Utf8ToUtf16LeBytes(text)},
        {"UTF-16 BE BOM", "\xFE\xFF" + Utf8ToUtf16BeBytes(text)},
        {"Windows-1252", Utf8ToWin1252(text)},
    };
    const std::string path = testing::TempDir() + "script_split_bom.sql";
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        {
            std::ofstream f(path, std::ios::binary);
            f << tc.Bytes;
        }
        TRecordingScript script;
        script.SQL().LoadFromFile(path);
        ASSERT_EQ(script.SQL().Count(), 2);
        const auto list = ListOf(script);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].Text, "SELECT 'perch\xC3\xA9'");
        EXPECT_EQ(list[1].Text, "SELECT 'citt\xC3\xA0'");
    }
    std::remove(path.c_str());

    TRecordingScript script;
    EXPECT_THROW(script.SQL().LoadFromFile(testing::TempDir() + "no_such_script.sql"), EFOpenError);
}

// The list is built once and dropped on every change of SQL.
TEST(ScriptSplit, ListFollowsTheText) {
    TRecordingScript script;
    script.SQL().SetText("SELECT 1;SELECT 2");
    EXPECT_EQ(script.Statements().Count(), 2);
    script.SQL().Add("SELECT 3;");
    EXPECT_EQ(script.SQL().Count(), 2);
    EXPECT_EQ(script.Statements().Count(), 2);
    EXPECT_EQ(script.Statements()[1].SQL(), "SELECT 2\r\nSELECT 3");
    script.SQL().Clear();
    EXPECT_EQ(script.Statements().Count(), 0);

    // Lines added in one update make one change.
    script.SQL().BeginUpdate();
    script.SQL().Add("SELECT &a;");
    EXPECT_EQ(script.Macros().Count(), 0);
    script.SQL().Add("SELECT &b");
    script.SQL().EndUpdate();
    EXPECT_EQ(script.Macros().Count(), 2);
    EXPECT_EQ(script.Statements().Count(), 2);
}

TEST(ScriptSplit, UnknownCharacterFailsTheList) {
    TRecordingScript script;
    script.SQL().SetText("SELECT 1;\nSELECT \x01;");
    EXPECT_THROW(script.Statements(), EParserError);
    EXPECT_TRUE(script.Sent.empty());
    // Trailing control characters are cut off with the blanks before splitting.
    script.SQL().SetText("SELECT 1;\x0C");
    EXPECT_EQ(script.Statements().Count(), 1);
}

}  // namespace
