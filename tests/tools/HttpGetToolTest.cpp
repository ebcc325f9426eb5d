// tavisto-httpget: the records it prints and its exit status, against a scripted server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/ScriptedServer.h"
#include "support/ToolRun.h"

namespace {
using ToolRun = TToolRun;

// The tool path is quoted as one argument; args goes on the line as given.
ToolRun RunTool(const std::string& args) { return RunCommandLine(QuoteArg(ToolPath("tavisto-httpget")) + " " + args); }
}  // namespace

TEST(HttpGetTool, PrintsEventsStatusAndErrors)
{
    if (!std::filesystem::exists(std::filesystem::u8path(ToolPath("tavisto-httpget")))) GTEST_SKIP() << "tavisto-httpget is not built";
    // Answers every request on a connection until the client closes: /ok gets 200 with "abc", any
    // other path gets 404.
    ScriptedServer server([](ScriptedConnection& c) {
        std::string request;
        while (!(request = c.ReadRequest()).empty()) {
            if (request.find("/ok") != std::string::npos) c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
            else c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope");
        }
    });
    const std::string dir = ::testing::TempDir() + "/tavisto-httpget";
    std::filesystem::create_directories(dir);

    // Three URL and file pairs; the 404 on the second pair ends the run, so there are records for
    // only the first two and exit status 1.
    ToolRun ok = RunTool(server.Url("/ok") + " " + dir + "/a " + server.Url("/missing") + " " + dir + "/b " + server.Url("/ok") + " " + dir + "/c");
    EXPECT_EQ(ok.Status, 1);
    EXPECT_EQ(ok.Output,
              "begin\tread\t3\nwork\tread\t3\nend\tread\nstatus\t200\tHTTP/1.1 200 OK\n"
              "begin\tread\t4\nwork\tread\t4\nend\tread\nerror\tEIdHTTPProtocolException\t404\tHTTP/1.1 404 Not Found\n");
    {
        std::ifstream a(dir + "/a");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "abc");
    }  // closed: Windows removes no open file
    EXPECT_FALSE(std::filesystem::exists(dir + "/c"));  // not fetched after the failure

    // Nothing listens on that port, so the connection is refused and the error record is the only
    // output.
    ToolRun refused = RunTool("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x " + dir + "/d");
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Output, "error\tEIdSocketError\t10061\tSocket Error # 10061\\r\\nConnection refused.\n");

    // A URL without its file, or no arguments at all, is a usage error with status 2.
    EXPECT_EQ(RunTool(server.Url("/ok")).Status, 2);
    EXPECT_EQ(RunTool("").Status, 2);
    std::filesystem::remove_all(dir);
}
