// tavisto-query: the lines it prints and its exit status, against the real MariaDB server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/MariaDb.h"
#include "support/ToolRun.h"

namespace {

using ToolRun = TToolRun;

std::string ToolPath() { return ::ToolPath("tavisto-query"); }

// Every run starts with the test server's connection options, the password quoted and the other
// values as they are, followed by the test's own arguments.
ToolRun RunQuery(const std::string& args) {
    const auto& s = testdb::Server();
    return RunCommandLine(QuoteArg(ToolPath()) + " --server " + s.Host + " --port " + std::to_string(s.Port) + " --user " + s.User +
                          " --password " + QuoteArg(s.Password) + " " + args);
}

TEST(QueryTool, FieldsRowsCountAndErrors) {
    if (!std::filesystem::exists(std::filesystem::u8path(ToolPath()))) GTEST_SKIP() << "tavisto-query is not built";
    // Rebuilds the database on each run. One row holds tab, backslash and line-break characters,
    // and the other has NULL in VID and n.
    testdb::Exec(
        "DROP DATABASE IF EXISTS qry_tool; CREATE DATABASE qry_tool CHARACTER SET latin1;"
        "CREATE TABLE qry_tool.v (versione VARCHAR(10), VID VARCHAR(20), n INT, ok TINYINT(1)) CHARACTER SET latin1;"
        "INSERT INTO qry_tool.v VALUES ('5.1', 'a\\tb\\\\c\\r\\n', 7, 1), ('citt\xC3\xA0', NULL, NULL, 0);");

    // The macro replaces &database, so the query ends in ORDER BY n DESC: the row with n = 7 comes
    // first and the NULL n last. NULL prints as \N, a boolean as True or False, and control
    // characters and backslashes are escaped.
    ToolRun r = RunQuery("--database qry_tool --macro " + QuoteArg("database=v ORDER BY n DESC") + " " + QuoteArg("SELECT * FROM &database"));
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Output,
              "fields\tversione:String:10\tVID:String:20\tn:Integer:0\tok:Boolean:0\n"
              "row\t5.1\ta\\tb\\\\c\\r\\n\t7\tTrue\n"
              "row\tcitt\xC3\xA0\t\\N\t\\N\tFalse\n"
              "count\t2\n");

    // A server error gives one error line with the server's code, and status 1.
    r = RunQuery("--database qry_tool " + QuoteArg("SELECT * FROM missing"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Output, "error\tEMyError\t1146\t\\r\\n#42S02Table 'qry_tool.missing' doesn't exist\n");

    // A macro that the SQL never uses is itself an error.
    r = RunQuery("--macro nope=1 " + QuoteArg("SELECT 1"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Output, "error\tEDatabaseError\t0\tqry: Macro nope not found\n");

    // A port that is not a number is a usage error with status 2.
    r = RunQuery("--port x " + QuoteArg("SELECT 1"));
    EXPECT_EQ(r.Status, 2);
    // No SQL is a usage error too, with nothing on standard output.
    r = RunQuery("");  // no SQL
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Output, "");
}

}  // namespace
