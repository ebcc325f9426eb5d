// The Win32 side of platform/ under Windows (and Wine): environment and folders, processes,
// folder operations with the shell's codes, the private temporary folder, the profile service
// and the socket codes.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/FolderOps.h"
#include "platform/Process.h"
#include "platform/ProfileString.h"
#include "platform/Socket.h"
#include "platform/TempFolder.h"
#include "platform/win32/Wide.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedServer.h"

namespace {

// Keeps everything after the last backslash. With no backslash, rfind gives npos and npos + 1
// wraps to 0, so the whole string comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

TEST(WindowsEnvironment, FoldersComeFromTheSystem)
{
    EXPECT_EQ(kPathDelimiter, '\\');
    const std::string programFiles = ProgramFilesPath();
    ASSERT_GE(programFiles.size(), 4u);
    // ProgramFilesPath must end in a backslash while WindowsFolderPath must not, so the two
    // conventions differ and both are pinned here.
    EXPECT_EQ(programFiles.back(), '\\');
    EXPECT_TRUE(IsFolderPath(programFiles)) << programFiles;
    const std::string windows = WindowsFolderPath();
    EXPECT_NE(windows.back(), '\\');
    EXPECT_TRUE(IsFolderPath(windows + "\\system32")) << windows;
    EXPECT_TRUE(IsFolderPath(TempBaseFolder())) << TempBaseFolder();
    EXPECT_EQ(BaseName(ExecutablePath()), "tests_platform.exe");
    std::string value;
    EXPECT_FALSE(GetEnvironmentValue("TAVISTO_SURELY_UNSET_VARIABLE", value));
    // The value is set through the wide API and read back through GetEnvironmentValue, which must
    // return it converted to UTF-8.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TAVISTO_WIDE", L"citt\u00E0"));
    EXPECT_TRUE(GetEnvironmentValue("TAVISTO_WIDE", value));
    EXPECT_EQ(value, "citt\xC3\xA0");
}

TEST(WindowsProcess, SpawnAndWaitGivesExitCodes)
{
    // SpawnAndWait returns the child's exit code. A program that cannot be started, or an empty
    // command line, gives -1 instead.
    EXPECT_EQ(SpawnAndWait("cmd.exe /c exit 42", true), 42);
    EXPECT_EQ(SpawnAndWait("cmd.exe /c exit 0", true), 0);
    EXPECT_EQ(SpawnAndWait("tavisto-no-such-program-xyz.exe arg", true), -1);
    EXPECT_EQ(SpawnAndWait("", true), -1);
}

// The program itself, started again, waits here until it is terminated.
TEST(WindowsProcess, HelperWaitsWhenAsked)
{
    std::string wait;
    // Runs only when started by TableNamesAndTerminates with TAVISTO_HELPER_WAIT set, and is
    // skipped otherwise. The 30-second sleep is the time the parent has to find and terminate it.
    if (!GetEnvironmentValue("TAVISTO_HELPER_WAIT", wait)) GTEST_SKIP() << "only as a helper of TableNamesAndTerminates";
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

TEST(WindowsProcess, TableNamesAndTerminates)
{
    std::vector<TProcessEntry> table;
    // This very process must be in the table, named by its executable file alone, both in the list
    // and through ProcessExeName.
    ASSERT_TRUE(ListProcesses(table));
    const std::uint32_t self = ::GetCurrentProcessId();
    auto ownEntry = std::find_if(table.begin(), table.end(), [&](const TProcessEntry& p) { return p.Pid == self; });
    ASSERT_NE(ownEntry, table.end());
    EXPECT_EQ(ownEntry->ExeName, "tests_platform.exe");
    EXPECT_EQ(ProcessExeName(self), "tests_platform.exe");
    std::vector<std::uint32_t> ids;
    ASSERT_TRUE(ListProcessIds(ids));
    EXPECT_NE(std::find(ids.begin(), ids.end(), self), ids.end());
    EXPECT_FALSE(TerminateProcessById(0));

    // The helper runs under a name of its own: other tests of this program may run at the same
    // time, and none of them must be taken for it.
    TScratchFolder dir;
    // The copy's name carries this process's id, so parallel runs of this program each look for a
    // different helper name.
    const std::string helperName = "tavisto-helper-" + std::to_string(self) + ".exe";
    const std::string helperPath = dir.Path() + "\\" + helperName;
    ASSERT_TRUE(::CopyFileW(Widen(ExecutablePath()).c_str(), Widen(helperPath).c_str(), FALSE));
    ::SetEnvironmentVariableW(L"TAVISTO_HELPER_WAIT", L"1");
    int helperExit = -2;
    // SpawnAndWait blocks until the helper ends, so it runs on a thread of its own while this
    // thread searches for the helper and terminates it. helperExit is read only after join.
    std::thread run([&] { helperExit = SpawnAndWait("\"" + helperPath + "\" --gtest_filter=WindowsProcess.HelperWaitsWhenAsked", true); });
    ::SetEnvironmentVariableW(L"TAVISTO_HELPER_WAIT", nullptr);
    // Toolhelp32 under Wine sees only Wine's own processes: the helper is one of them, as on Windows.
    std::uint32_t helper = 0;
    // Polls up to 1000 times at 20 ms intervals, about 20 seconds. That is shorter than the
    // helper's 30-second sleep, so a helper that is found is still running.
    for (int i = 0; i < 1000 && helper == 0; ++i) {
        ListProcesses(table);
        for (const TProcessEntry& p : table)
            if (p.ExeName == helperName) helper = p.Pid;
        if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(helper, 0u);
    const bool terminated = helper != 0 && TerminateProcessById(helper);
    EXPECT_TRUE(terminated);
    run.join();  // a helper that was not found ends by itself after its wait
    if (terminated) {
        EXPECT_EQ(helperExit, 0);  // TerminateProcess with exit code 0
    }
}

TEST(WindowsFolderOps, CopyMergesAndReplacesReadOnlyFiles)
{
    TScratchFolder dir;
    MakeFolder(dir / "src");
    MakeFolder(dir / "src\\sub");
    WriteFile(dir / "src\\a.txt", "new a");
    WriteFile(dir / "src\\sub\\b.txt", "new b");
    MakeFolder(dir / "dst");
    MakeFolder(dir / "dst\\src");
    WriteFile(dir / "dst\\src\\a.txt", "old a");
    WriteFile(dir / "dst\\src\\keep.txt", "kept");
    ASSERT_TRUE(SetFileMode(dir / "dst\\src\\a.txt", 0444));
    // The folder src is copied as a whole into dst, giving dst\src. Files already there are
    // overwritten even when read-only, and a file only in the target, keep.txt, remains.
    EXPECT_EQ(ShellCopyFolder(dir / "src", dir / "dst"), kShellOk);
    EXPECT_EQ(ReadFile(dir / "dst\\src\\a.txt"), "new a");
    EXPECT_EQ(ReadFile(dir / "dst\\src\\sub\\b.txt"), "new b");
    EXPECT_EQ(ReadFile(dir / "dst\\src\\keep.txt"), "kept");
    EXPECT_EQ(ShellCopyFolder(dir / "src\\a.txt", dir / "new\\deeper"), kShellOk);  // a single file, folders made
    EXPECT_EQ(ReadFile(dir / "new\\deeper\\a.txt"), "new a");
    // CopyFileReplacing writes over an existing target. Copying a file onto itself counts as
    // success, and a missing source as failure.
    EXPECT_TRUE(CopyFileReplacing(dir / "src\\a.txt", dir / "dst\\src\\keep.txt"));
    EXPECT_EQ(ReadFile(dir / "dst\\src\\keep.txt"), "new a");
    EXPECT_TRUE(CopyFileReplacing(dir / "src\\a.txt", dir / "src\\a.txt"));  // the same file
    EXPECT_FALSE(CopyFileReplacing(dir / "missing.txt", dir / "x.txt"));
}

TEST(WindowsFolderOps, ResultCodes)
{
    TScratchFolder dir;
    MakeFolder(dir / "src");
    WriteFile(dir / "src\\f.txt", "f");
    WriteFile(dir / "plain.txt", "p");
    MakeFolder(dir / "dst");
    // A plain file named src sits where the copy would create the folder dst\src. The matching
    // case below expects kShellDestIsFile for this.
    WriteFile(dir / "dst\\src", "a file where the folder goes");
    // longName is one character over the 255 limit. longPath nests a 200-character and a
    // 100-character name, so no single name is too long but the whole path passes 259.
    const std::string longName(256, 'n');
    const std::string longPath = dir / (std::string(200, 'p') + "\\" + std::string(100, 'q'));
    const struct {
        const char* what;
        std::string source, target;
        int code;
    } cases[] = {
        {"missing source", dir / "nothing", dir / "out", kShellInvalidPath},
        {"into itself", dir / "src", dir / "src\\inner", kShellDestInsideSource},
        {"onto itself", dir / "src", dir.Path(), kShellSameFile},
        {"a drive root", "C:\\", dir / "out", kShellRootSource},
        {"file where a folder goes", dir / "src", dir / "dst", kShellDestIsFile},
        {"target under a file", dir / "src", dir / "plain.txt\\x", kShellDestIsFile},
        {"name over 255", dir / "src", dir / longName, kShellNameTooLong},
        {"path over 259", dir / "src", longPath, kShellPathTooLong},
        {"empty", "", dir / "out", kShellInvalidPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShellCopyFolder(c.source, c.target), c.code);
    }
}

TEST(WindowsFolderOps, DeleteRemovesReadOnlyTreesAndRefusesRoots)
{
    TScratchFolder dir;
    MakeFolder(dir / "t");
    MakeFolder(dir / "t\\sub");
    WriteFile(dir / "t\\sub\\ro.txt", "r");
    ASSERT_TRUE(SetFileMode(dir / "t\\sub\\ro.txt", 0444));
    // The tree holds a read-only file and must still go entirely. A drive root, a path ending in
    // '..', a missing folder and an empty path are each refused with the code shown.
    EXPECT_EQ(ShellDeleteFolder(dir / "t"), kShellOk);
    EXPECT_FALSE(PathExists(dir / "t"));
    EXPECT_EQ(ShellDeleteFolder("C:\\"), kShellRootSource);
    EXPECT_EQ(ShellDeleteFolder(dir / ".."), kShellInvalidPath);
    EXPECT_EQ(ShellDeleteFolder(dir / "gone"), kShellInvalidPath);
    EXPECT_EQ(ShellDeleteFolder(""), kShellInvalidPath);
}

TEST(WindowsTempFolder, CreatedReusedAndRefused)
{
    TScratchFolder dir;
    // These are the same checks as the Linux test, with backslashes. A trailing separator is
    // accepted, a second call reuses the folder, a planted file is refused and a missing parent
    // gives Failed.
    EXPECT_EQ(CreatePrivateFolder(dir / "t\\"), TPrivateFolderResult::Created);
    EXPECT_TRUE(IsFolderPath(dir / "t"));
    EXPECT_EQ(CreatePrivateFolder(dir / "t"), TPrivateFolderResult::Existing);
    WriteFile(dir / "f", "planted");
    EXPECT_EQ(CreatePrivateFolder(dir / "f"), TPrivateFolderResult::Refused);
    EXPECT_EQ(CreatePrivateFolder(dir / "missing\\t"), TPrivateFolderResult::Failed);
}

TEST(WindowsProfile, TheSystemServiceReadsConfigIni)
{
    TScratchFolder dir;
    // The file mixes blanks around names and values, double and single quotes, an empty value and
    // a same-named key in another section. The reads below therefore check trimming, quote
    // removal, empty against default, and section scoping.
    WriteFile(dir / "config.ini", "[MySQL]\r\n SERVER = \"db.example\" \r\nRootPass=\r\nUSER='u1'\r\n[Other]\r\nSERVER=x\r\n");
    const std::string file = dir / "config.ini";
    EXPECT_EQ(GetPrivateProfileString("mysql", "server", "def", file), "db.example");
    EXPECT_EQ(GetPrivateProfileString("MySQL", "RootPass", "def", file), "");
    EXPECT_EQ(GetPrivateProfileString("MySQL", "USER", "def", file), "u1");
    EXPECT_EQ(GetPrivateProfileString("MySQL", "PORT", "3306", file), "3306");
    EXPECT_EQ(GetPrivateProfileString("MySQL", "PORT", "3306", dir / "missing.ini"), "3306");
    // UTF-16 with its mark, and Windows-1252 without one.
    WriteFile(dir / "utf16.ini", std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\xE8\0\r\0\n\0", 22));
    // A file with the UTF-16 byte-order mark and one with no mark are both read, and each value
    // must come back as UTF-8.
    EXPECT_EQ(GetPrivateProfileString("a", "k", "", dir / "utf16.ini"), "\xC3\xA8");
    WriteFile(dir / "ansi.ini", "[a]\r\nk=caff\xE8\r\n");
    EXPECT_EQ(GetPrivateProfileString("a", "k", "", dir / "ansi.ini"), "caff\xC3\xA8");
}

TEST(WindowsSocket, NativeCodesOnTheWire)
{
    const TSocketHandle refused = SocketOpen(TSocketFamily::IPv4);
    ASSERT_NE(refused, kNoSocket);
    // The connect to the port from UnusedLoopbackPort must return 10061 itself, and
    // SocketLastError must report the same value afterwards.
    EXPECT_EQ(SocketConnect(refused, TSocketFamily::IPv4, "127.0.0.1", static_cast<std::uint16_t>(UnusedLoopbackPort())), 10061);
    EXPECT_EQ(SocketLastError(), 10061);
    SocketClose(refused);

    // The server only waits up to 5 seconds for the client to close and sends nothing. The 300 ms
    // receive timeout below therefore expires first, and the receive returns -1.
    ScriptedServer silent([](ScriptedConnection& c) { c.WaitForClientClose(std::chrono::seconds(5)); });
    const TSocketHandle s = SocketOpen(TSocketFamily::IPv4);
    ASSERT_EQ(SocketConnect(s, TSocketFamily::IPv4, "127.0.0.1", static_cast<std::uint16_t>(silent.Port())), 0);
    ASSERT_EQ(SocketSetReceiveTimeout(s, 300), 0);
    char buffer[16];
    EXPECT_EQ(SocketReceive(s, buffer, sizeof buffer), -1);
    EXPECT_EQ(SocketLastError(), 10060);
    SocketClose(s);
    std::string address;
    EXPECT_EQ(SocketLookup("host.invalid", TSocketFamily::IPv4, address), 11001);
}


// Started with no standard output (a GUI-subsystem program run from a command prompt), the
// program writes to the console of the process that started it.
TEST(WindowsConsole, HelperWithoutOutputTakesTheStartersConsole)
{
    std::string helper;
    // Runs only as the child of OutputLeadingNowhereGoesToTheStartersConsole. It drops any console
    // and standard handles it was given, so stdout and stderr can be character devices afterwards
    // only if UseStarterConsole attached them.
    if (!GetEnvironmentValue("TAVISTO_HELPER_CONSOLE", helper)) GTEST_SKIP() << "only as a helper of OutputLeadingNowhereGoesToTheStartersConsole";
    // Wine hands even a window program its starter's console; Windows gives it none. Leave it.
    ::FreeConsole();
    ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
    const bool attached = UseStarterConsole();
    // Wine's console without a display answers few console calls; the handle's kind it does.
    const auto kind = [](FILE* stream) { return ::GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))); };
    const bool outIsConsole = attached && kind(stdout) == FILE_TYPE_CHAR;
    const bool errIsConsole = attached && kind(stderr) == FILE_TYPE_CHAR;
    // std::_Exit ends the process at once, without normal shutdown, so the parent sees exactly 0
    // or 3 rather than the test framework's own result.
    std::_Exit(outIsConsole && errIsConsole ? 0 : 3);
}

TEST(WindowsConsole, OutputLeadingNowhereGoesToTheStartersConsole)
{
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    ::SetEnvironmentVariableW(L"TAVISTO_HELPER_CONSOLE", L"1");
    // The variable is set only around the spawn. The child inherits it and runs its check, while
    // later tests in this process do not see it.
    const int code = SpawnAndWait("\"" + ExecutablePath() + "\" --gtest_filter=WindowsConsole.HelperWithoutOutputTakesTheStartersConsole", true);
    ::SetEnvironmentVariableW(L"TAVISTO_HELPER_CONSOLE", nullptr);
    EXPECT_EQ(code, 0);

    // A starter without a console (a scheduled task): nothing to attach to, and nothing breaks.
    ::FreeConsole();
    ::SetEnvironmentVariableW(L"TAVISTO_HELPER_CONSOLE", L"1");
    const int alone = SpawnAndWait("\"" + ExecutablePath() + "\" --gtest_filter=WindowsConsole.HelperWithoutOutputTakesTheStartersConsole", true);
    ::SetEnvironmentVariableW(L"TAVISTO_HELPER_CONSOLE", nullptr);
    // With no console in the parent, the helper finds nothing to attach to and must exit with 3
    // rather than crash or hang.
    EXPECT_EQ(alone, 3);
}

}  // namespace
#endif  // _WIN32
