// Process, file and folder operations of the host services, with real processes and folders.
// Linux only (sh, /proc, modes); the Windows side is tested in WindowsHostTest.cpp.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/CorvanExtra.h"
#include "support/ScratchFolder.h"

extern char** environ;

namespace {

TEST(SplitAt, Cases)
{
    const struct {
        const char* Text;
        char Separator;
        const char* Head;
        const char* Rest;
    } cases[] = {
        {"1710.dbqz", '.', "1710", "dbqz"},
        {"abc", '.', "abc", ""},
        {"", '.', "", ""},
        {"VE|1710|x", '|', "VE", "1710|x"},  // only the first separator
        {"|x", '|', "", "x"},
        {"x|", '|', "x", ""},
        {"caff\u00E8.dbqz", '.', "caff\u00E8", "dbqz"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Text);
        std::string text = tc.Text;
        std::string head = "stale";
        SplitAt(text, tc.Separator, head);
        EXPECT_EQ(head, tc.Head);
        EXPECT_EQ(text, tc.Rest);
    }
}

TEST(ShellTexts, ByCode)
{
    EXPECT_EQ(ShellErrorText(0x7C), "Il percorso di origine o di destinazione o di entrambi non è valido");
    EXPECT_EQ(ShellErrorText(0x71), "I file di origine e di destinazione sono lo stesso file");
    EXPECT_EQ(ShellErrorText(0x10074), "Destinazione è una directory principale e non possono essere rinominati");
    EXPECT_EQ(ShellErrorText(0x402), "Errore Sconosciuto");
    for (int code : {0, 119, 123, 127, 0x89, -1}) EXPECT_EQ(ShellErrorText(code), "") << code;
}

TEST(Folders, CopyFolderMergesAndReportsItalianTexts)
{
    TScratchFolder dir;
    MakeFolder(dir / "Tavisto");
    WriteFile(dir / "Tavisto/prog.exe", "new");
    MakeFolder(dir / "install");
    MakeFolder(dir / "install/Tavisto");
    WriteFile(dir / "install/Tavisto/prog.exe", "old");
    WriteFile(dir / "install/Tavisto/config.ini", "[MySQL]\n");

    std::string error = "stale";
    EXPECT_TRUE(CopyFolder(dir / "Tavisto", dir / "install/", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(dir / "install/Tavisto/prog.exe"), "new");
    EXPECT_EQ(ReadFile(dir / "install/Tavisto/config.ini"), "[MySQL]\n");

    EXPECT_FALSE(CopyFolder(dir / "missing", dir / "install/", error));
    EXPECT_EQ(error, "Il percorso di origine o di destinazione o di entrambi non è valido");
    EXPECT_FALSE(CopyFolder(dir / "install", dir / "install/Tavisto", error));
    EXPECT_EQ(error, "La destinazione è una sottostruttura della fonte");
}

TEST(Folders, DeleteFolderRemovesTreeWithReadOnlyFiles)
{
    TScratchFolder dir;
    MakeFolder(dir / "tmp");
    MakeFolder(dir / "tmp/Tavisto");
    WriteFile(dir / "tmp/1710.qzzip", "zip");
    WriteFile(dir / "tmp/Tavisto/ro.dll", "x");
    chmod((dir / "tmp/Tavisto/ro.dll").c_str(), 0444);
    chmod((dir / "tmp/Tavisto").c_str(), 0555);
    EXPECT_TRUE(DeleteFolder(dir / "tmp"));
    EXPECT_FALSE(PathExists(dir / "tmp"));
    EXPECT_FALSE(DeleteFolder(dir / "tmp"));
}

TEST(Folders, CopyFileOver)
{
    TScratchFolder dir;
    WriteFile(dir / "1710.qzzip", "package");
    WriteFile(dir / "target.qzzip", "an older and longer package");
    EXPECT_TRUE(CopyFileOver(dir / "1710.qzzip", dir / "target.qzzip"));
    EXPECT_EQ(ReadFile(dir / "target.qzzip"), "package");
    EXPECT_FALSE(CopyFileOver(dir / "missing.qzzip", dir / "target.qzzip"));
    EXPECT_EQ(ReadFile(dir / "target.qzzip"), "package");
}

TEST(Processes, RunAndWait)
{
    EXPECT_EQ(RunAndWait("tavisto-no-such-program-xyz stop ZrReceiver", false), -1);
    EXPECT_EQ(RunAndWait("", true), -1);
    EXPECT_EQ(RunAndWait("true", false), 0);
    EXPECT_EQ(RunAndWait("sh -c \"exit 3\"", true), 3);
}

// A copy of sleep under the given file name, started with a neutral argv[0].
class TSleeper {
public:
    TSleeper(const std::string& folder, const std::string& fileName)
    {
        const std::string path = folder + "/" + fileName;
        const std::string copy = "cp /bin/sleep '" + path + "'";
        if (std::system(copy.c_str()) != 0) return;
        char arg0[] = "sleeper";
        char arg1[] = "120";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0) FPid = pid;
    }
    ~TSleeper()
    {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            Reap();
        }
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(FPid); }
    // Waits for the end; returns the signal that ended it (0 if none).
    int Reap()
    {
        int status = 0;
        if (FPid <= 0 || waitpid(FPid, &status, 0) != FPid) return 0;
        FPid = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    pid_t FPid = -1;
};

bool Contains(const std::vector<std::uint32_t>& list, std::uint32_t pid)
{
    return std::find(list.begin(), list.end(), pid) != list.end();
}

TEST(Processes, FindByWholeNameAndSubstringThenKill)
{
    TScratchFolder dir;
    TSleeper zud(dir.Path(), "ZUDedu.exe");
    ASSERT_GT(zud.Pid(), 0u);
    // A name unique to this run, so that no other process can answer for it.
    const std::string unique = "TavHost" + std::to_string(getpid()) + ".exe";
    TSleeper prefixed(dir.Path(), "x" + unique);
    ASSERT_GT(prefixed.Pid(), 0u);

    // Whole names, ASCII case ignored.
    EXPECT_TRUE(IsProcessRunning("ZUDedu.exe"));
    EXPECT_TRUE(IsProcessRunning("zudedu.EXE"));
    EXPECT_TRUE(IsProcessRunning("x" + unique));
    EXPECT_FALSE(IsProcessRunning(unique));  // only a part of x<unique>
    EXPECT_FALSE(IsProcessRunning("sleeper"));  // argv[0] is not the executable's name

    // Substrings, lower-cased.
    std::vector<std::uint32_t> list;
    EXPECT_GE(FindProcessId("ZUDedu.exe", list), 1);
    EXPECT_TRUE(Contains(list, zud.Pid()));
    EXPECT_EQ(FindProcessId(unique), prefixed.Pid());  // "tavhost<n>.exe" occurs in "xtavhost<n>.exe"
    std::vector<std::uint32_t> prefilled{7, 8};
    EXPECT_EQ(FindProcessId(unique, prefilled), 3);   // the count includes what the list held
    EXPECT_EQ(prefilled.back(), prefixed.Pid());
    EXPECT_EQ(FindProcessId("no-process-has-this-name-" + unique), 0u);

    EXPECT_TRUE(KillProcess(zud.Pid()));
    EXPECT_EQ(zud.Reap(), SIGKILL);
    list.clear();
    FindProcessId("zudedu.exe", list);
    EXPECT_FALSE(Contains(list, zud.Pid()));
    EXPECT_TRUE(KillProcess(FindProcessId(unique)));
    EXPECT_EQ(prefixed.Reap(), SIGKILL);
    EXPECT_FALSE(IsProcessRunning("x" + unique));
    EXPECT_FALSE(KillProcess(0));  // nothing found: nothing happens

    // An empty name would occur in every name and pick the first process (init): it matches none.
    EXPECT_EQ(FindProcessId(""), 0u);
    std::vector<std::uint32_t> none{5};
    EXPECT_EQ(FindProcessId("", none), 1);
}

}  // namespace
#endif  // _WIN32
