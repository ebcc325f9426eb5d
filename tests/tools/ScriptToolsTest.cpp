// tavisto-sqlsplit and tavisto-sqlrun: the lines they print and their exit status (sqlrun
// against the real MariaDB server).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/MariaDb.h"
#include "support/ToolRun.h"

namespace {

std::string ToolPath(const char* name) { return ::ToolPath(name); }

using ToolRun = TToolRun;

// Runs the line as given; callers quote file paths with QuoteArg.
ToolRun RunTool(const std::string& cmd) { return RunCommandLine(cmd); }

// Binary mode lets \r\n line ends reach the tool unchanged. TempDir ends with a separator, so the
// name is simply appended; the full path is returned.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + name;
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return path;
}

TEST(ScriptTools, SqlSplit) {
    const std::string tool = ToolPath("tavisto-sqlsplit");
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "tavisto-sqlsplit is not built";
    // Windows-1252 file: the text comes out as UTF-8, JSON-escaped.
    const std::string path = WriteFile("script_tool_split.sql",
                                       "DELIMITER $$\r\n"
                                       "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW\r\n"
                                       "BEGIN SET @a = \"q;\\\"\t\xE8\"; END$$\r\n"
                                       "DELIMITER ;\r\n"
                                       "  SELECT 1;\r\n"
                                       "-- fine\r\n");
    // Each statement is one JSON line. DELIMITER lines are type 1 and omitted; other statements
    // are type 0, with the delimiter stripped. The ; inside the quoted string does not split, and
    // the comment line is an entry of its own. endOffset is the column of the last character, e.g.
    // "  SELECT 1" ends at 9.
    ToolRun r = RunTool(tool + " " + QuoteArg(path));
    EXPECT_EQ(r.Status, 0);
    // Columns count characters (UTF-16 units): the "è" is one.
    EXPECT_EQ(r.Output,
              "{\"type\":1,\"omit\":true,\"startLine\":0,\"startOffset\":0,\"endLine\":0,\"endOffset\":11,"
              "\"text\":\"DELIMITER $$\"}\n"
              "{\"type\":0,\"omit\":false,\"startLine\":1,\"startOffset\":0,\"endLine\":2,\"endOffset\":27,"
              "\"text\":\"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW\\r\\nBEGIN SET @a = \\\"q;\\\\\\\"\\t\xC3\xA8\\\"; END\"}\n"
              "{\"type\":1,\"omit\":true,\"startLine\":3,\"startOffset\":0,\"endLine\":3,\"endOffset\":10,"
              "\"text\":\"DELIMITER ;\"}\n"
              "{\"type\":0,\"omit\":false,\"startLine\":4,\"startOffset\":2,\"endLine\":4,\"endOffset\":9,"
              "\"text\":\"SELECT 1\"}\n"
              "{\"type\":0,\"omit\":false,\"startLine\":5,\"startOffset\":0,\"endLine\":5,\"endOffset\":6,"
              "\"text\":\"-- fine\"}\n"
              "count\t5\n");

    // A statement ended by a line holding only / gives a single entry of type 32768 that keeps its
    // ; and its line break, written as \r\n. Its 41 characters plus those two put the last one at
    // offset 42.
    const std::string stored = WriteFile("script_tool_proc.sql", "CREATE PROCEDURE p() BEGIN SELECT 1; END;\n/\n");
    r = RunTool(tool + " " + QuoteArg(stored));
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Output,
              "{\"type\":32768,\"omit\":false,\"startLine\":0,\"startOffset\":0,\"endLine\":0,\"endOffset\":42,"
              "\"text\":\"CREATE PROCEDURE p() BEGIN SELECT 1; END;\\r\\n\"}\n"
              "count\t1\n");

    // The byte 0x0C in the second statement stops the split: one error line, status 1, and no
    // entry even for the good first statement.
    const std::string bad = WriteFile("script_tool_bad.sql", "SELECT 1;\nSELECT \x0C;");
    r = RunTool(tool + " " + QuoteArg(bad));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Output, "error\tEParserError\t0\tParser: The unknown symbol '\x0C'  $000C\n");

    r = RunTool(tool + " " + QuoteArg(testing::TempDir() + "script_tool_missing.sql"));
    EXPECT_EQ(r.Status, 1);
    // rfind at 0 is a starts-with check, since the rest of the message holds the path.
    EXPECT_EQ(r.Output.rfind("error\tEFOpenError\t0\tCannot open file ", 0), 0u) << r.Output;

    // No script argument is a usage error.
    EXPECT_EQ(RunTool(tool).Status, 2);
}

TEST(ScriptTools, SqlRun) {
    const std::string tool = ToolPath("tavisto-sqlrun");
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "tavisto-sqlrun is not built";
    const auto& s = testdb::Server();
    testdb::Exec("DROP DATABASE IF EXISTS script_tool; CREATE DATABASE script_tool; CREATE TABLE script_tool.t (a INT);");
    // Three statements use &DatabaseName. The second targets a table that does not exist, and the
    // third follows a delimiter change.
    const std::string path = WriteFile("script_tool_run.sql",
                                       "INSERT INTO &DatabaseName.t VALUES (1);\r\n"
                                       "INSERT INTO &DatabaseName.nope\r\nVALUES (2);\r\n"
                                       "DELIMITER $$\r\n"
                                       "SELECT * FROM &DatabaseName.t$$\r\n");
    const std::string base = tool + " --server " + s.Host + " --port " + std::to_string(s.Port) + " --user " + s.User +
                             " --password " + QuoteArg(s.Password);
    // Macros are substituted in each statement. The failing insert prints a failed line with the
    // server's code and message, then its executed line, and the run goes on to status 0. done 3 1
    // matches the three executed lines and the one failed line.
    ToolRun r = RunTool(base + " --macro DatabaseName=script_tool " + QuoteArg(path));
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Output,
              "executed\tINSERT INTO script_tool.t VALUES (1)\n"
              "failed\t1146\t\\r\\n#42S02Table 'script_tool.nope' doesn't exist\tINSERT INTO script_tool.nope\\r\\nVALUES (2)\n"
              "executed\tINSERT INTO script_tool.nope\\r\\nVALUES (2)\n"
              "executed\tSELECT * FROM script_tool.t\n"
              "done\t3\t1\n");
    // Only the first insert added a row.
    EXPECT_EQ(testdb::QueryValue("SELECT COUNT(*) FROM script_tool.t"), "1");

    // A macro the script does not use, a refused login: one error line, nothing run.
    r = RunTool(base + " --macro Other=x " + QuoteArg(path));
    // An unused macro is reported before anything runs.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Output, "error\tEDatabaseError\t0\tMacro Other not found\n");
    // A wrong password fails at login; only the start of the server's message is checked.
    r = RunTool(tool + " --server " + s.Host + " --port " + std::to_string(s.Port) + " --user " + s.User +
            " --password wrong-pw --macro DatabaseName=script_tool " + QuoteArg(path));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Output.rfind("error\tEMyError\t1045\t\\r\\n#28000Access denied", 0), 0u) << r.Output;
    // The count is still 1, so neither failed run executed anything.
    EXPECT_EQ(testdb::QueryValue("SELECT COUNT(*) FROM script_tool.t"), "1");

    // Bad usage.
    EXPECT_EQ(RunTool(tool + " --server h --user u " + QuoteArg(path)).Status, 2);
    // Each of these is a usage error with status 2: no port and password, port 0, a macro with an
    // empty name, and no script file.
    EXPECT_EQ(RunTool(base + " --port 0 " + QuoteArg(path)).Status, 2);
    EXPECT_EQ(RunTool(base + " --macro =x " + QuoteArg(path)).Status, 2);
    EXPECT_EQ(RunTool(base).Status, 2);
    testdb::Exec("DROP DATABASE script_tool");
}

}  // namespace
