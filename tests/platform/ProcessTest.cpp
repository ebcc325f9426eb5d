// Command-line splitting, spawn-and-wait and the process table with real processes.
// Linux only (sh, signals, /proc); the Windows side is tested in WindowsTest.cpp.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Process.h"
#include "support/ScratchFolder.h"

extern char** environ;

namespace {

TEST(Process, SplitCommandLineLikeWindows)
{
    using V = std::vector<std::string>;
    const struct {
        const char* Line;
        V Args;
    } cases[] = {
        {"", V{}},
        {"   ", V{}},
        {"net stop ZrReceiver", V{"net", "stop", "ZrReceiver"}},
        {"  a\t b  ", V{"a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -v", V{"C:\\Program Files\\x.exe", "-v"}},
        {"a\"b c\"d", V{"ab cd"}},
        {"\"\"", V{""}},
        {"a\\\\b", V{"a\\\\b"}},              // backslashes not before a quote stay
        {"a\\\"b", V{"a\"b"}},                // odd count: literal quote
        {"\"a\\\\\" b", V{"a\\", "b"}},       // even count: halved, the quote closes
        {"\"a\"\"b\"", V{"a\"b"}},            // "" inside quotes
        {"\"open end", V{"open end"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Line);
        EXPECT_EQ(SplitCommandLine(tc.Line), tc.Args);
    }
}

TEST(Process, SpawnAndWaitReturnsExitCodes)
{
    EXPECT_EQ(SpawnAndWait("true"), 0);
    EXPECT_EQ(SpawnAndWait("false"), 1);
    EXPECT_EQ(SpawnAndWait("sh -c \"exit 42\""), 42);
    EXPECT_EQ(SpawnAndWait("sh -c \"kill -TERM $$\""), 128 + SIGTERM);
}

TEST(Process, SpawnAndWaitCannotStart)
{
    TScratchFolder dir;
    WriteFile(dir / "notexec", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(SpawnAndWait(""), -1);
    EXPECT_EQ(SpawnAndWait("tavisto-no-such-program-xyz arg"), -1);
    EXPECT_EQ(SpawnAndWait(dir / "notexec"), -1);
    EXPECT_EQ(SpawnAndWait(dir.Path()), -1);
}

TEST(Process, ChildSeesArgumentsAndNoExtraDescriptors)
{
    TScratchFolder dir;
    // Quoted arguments arrive whole; only 0, 1 and 2 are open in the child.
    const std::string out = dir / "out";
    const std::string line = "sh -c \"printf '%s|' \\\"$0\\\" \\\"$1\\\" > '" + out + "'; ls /proc/self/fd | wc -l >> '" + out +
                             "'\" \"first arg\" second";
    ASSERT_EQ(SpawnAndWait(line), 0);
    // ls itself opens one descriptor for the listing: 0, 1, 2 plus that one.
    EXPECT_EQ(ReadFile(out), "first arg|second|4\n");
}

// An ignored SIGPIPE in the updater must not reach the programs it starts.
TEST(Process, ChildStartsWithDefaultSignals)
{
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &old);
    const int code = SpawnAndWait("sh -c \"kill -TERM $$; exit 0\"");
    sigaction(SIGTERM, &old, nullptr);
    EXPECT_EQ(code, 128 + SIGTERM);
}

pid_t StartCopyOfSleep(const std::string& path)
{
    const std::string copy = "cp /bin/sleep '" + path + "'";
    if (std::system(copy.c_str()) != 0) return -1;
    char arg0[] = "worker";
    char arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

// The name comes from the executable's file, not from argv[0] (which the program can set).
TEST(Process, TableNamesProcessesByExecutableAndTerminates)
{
    TScratchFolder dir;
    const pid_t pid = StartCopyOfSleep(dir / "Tav Proc-Table.exe");
    ASSERT_GT(pid, 0);
    const auto self = static_cast<std::uint32_t>(pid);
    EXPECT_EQ(ProcessExeName(self), "Tav Proc-Table.exe");

    std::vector<TProcessEntry> table;
    ASSERT_TRUE(ListProcesses(table));
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.Pid < b.Pid; }));
    const auto it = std::find_if(table.begin(), table.end(), [&](auto& e) { return e.Pid == self; });
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->ExeName, "Tav Proc-Table.exe");
    EXPECT_EQ(ProcessExeName(static_cast<std::uint32_t>(getpid())).rfind("tests_platform", 0), 0u);

    EXPECT_TRUE(TerminateProcessById(self));
    // Until it is reaped the process is a zombie: it has ended and is no longer listed.
    bool listed = true;
    for (int i = 0; i < 2000 && listed; ++i) {
        std::vector<std::uint32_t> pids;
        ASSERT_TRUE(ListProcessIds(pids));
        listed = std::find(pids.begin(), pids.end(), self) != pids.end();
        if (listed) usleep(1000);
    }
    EXPECT_FALSE(listed);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_FALSE(TerminateProcessById(self));  // gone
}

TEST(Process, TerminateRefusesIdsThatMeanGroups)
{
    EXPECT_FALSE(TerminateProcessById(0));           // kill(0) would hit our own group
    EXPECT_FALSE(TerminateProcessById(0xFFFFFFFFu));  // -1 would hit everything we may signal
    EXPECT_FALSE(TerminateProcessById(0x80000000u));
}

}  // namespace
#endif  // _WIN32
