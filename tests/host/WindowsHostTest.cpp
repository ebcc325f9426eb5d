// The host services on Windows (and Wine): the Windows paths, config.ini through the system's
// profile service, processes and folders.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include "host/CorvanExtra.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "support/ScratchFolder.h"

namespace {

TEST(WindowsHost, PathsOfTheWindowsMachine)
{
    // HomeDriveRoot reads HOMEDRIVE anew on each call and adds a backslash, so "C:" gives "C:\"
    // and, once the next line removes the variable, only the backslash is left; the two checks
    // rely on this order.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"HOMEDRIVE", L"C:"));
    EXPECT_EQ(HomeDriveRoot(), "C:\\");  // so the default installation is C:\Tavisto\.
    ::SetEnvironmentVariableW(L"HOMEDRIVE", nullptr);
    EXPECT_EQ(HomeDriveRoot(), "\\");
    // The program-files folder must equal the platform's own ProgramFilesPath and end in a
    // backslash.
    EXPECT_EQ(ProgramFilesFolder(), ProgramFilesPath());
    EXPECT_EQ(ProgramFilesFolder().back(), '\\');
    // Only one trailing backslash is dropped before the last name is taken, so a drive root, and a
    // name with no trailing delimiter, give an empty name.
    EXPECT_EQ(LastFolderName("C:\\Tavisto\\"), "Tavisto");
    EXPECT_EQ(LastFolderName("C:\\Program Files\\Corvan\\"), "Corvan");
    EXPECT_EQ(LastFolderName("D:\\"), "");
    EXPECT_EQ(LastFolderName("\\Tavisto"), "");
    EXPECT_EQ(LastFolderName("Tavisto"), "");
    // The program folder ends in a backslash and holds the test executable itself.
    const std::string program = ProgramFolder();
    EXPECT_EQ(program.back(), '\\');
    EXPECT_TRUE(IsFilePath(program + "tests_host.exe")) << program;
}

TEST(WindowsHost, TempFolderAndConfig)
{
    TScratchFolder dir;
    // The error starts non-empty, so the check below shows that a successful call empties it.
    std::string error = "x";
    const std::string folder = UpdateTempFolder("1710", &error);
    // The folder is the temporary base, then the MD5 hex of the VID, then a backslash.
    EXPECT_EQ(folder, TempBaseFolder() + "\\" + MD5Hex("1710") + "\\");
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(IsFolderPath(folder));
    EXPECT_EQ(UpdatePackageName("1710"), folder + "1710.qzzip");
    // The temporary folder lies outside the scratch folder, so it is removed here, with its
    // trailing backslash cut off.
    EXPECT_TRUE(DeleteFolder(folder.substr(0, folder.size() - 1)));

    const std::string root = dir.Path() + "\\";
    EXPECT_EQ(ConfigFileName(root), root + "config.ini");
    EXPECT_FALSE(ConfigFileExists(root));
    // The lower-case section, the spaces around "=" and the quotes around "db1" are all accepted;
    // the RootPass value is the scrambled form.
    WriteFile(dir / "config.ini", "[mysql]\r\nSERVER = \"db1\"\r\nRootPass=\xC3\xBF" "Ut <nW}:\r\nPWD=\r\n");
    EXPECT_TRUE(ConfigFileExists(root));
    const TSettings s = ReadConfig(ConfigFileName(root));
    EXPECT_EQ(s.SERVER, "db1");
    EXPECT_EQ(s.PWD, "");
    // The expected password comes from unscrambling the same bytes, so the check holds whatever
    // text they stand for.
    EXPECT_EQ(s.ROOTPWD, ScrambleText("D", "\xC3\xBF" "Ut <nW}:"));
    // A key missing from the file keeps its default.
    EXPECT_EQ(s.PORT, "3306");
}

TEST(WindowsHost, FoldersAndProcesses)
{
    TScratchFolder dir;
    MakeFolder(dir / "pkg");
    WriteFile(dir / "pkg\\a.txt", "a");
    std::string error = "x";
    // The source folder is copied into the destination as a subfolder, so a.txt lands in inst\pkg.
    EXPECT_TRUE(CopyFolder(dir / "pkg", dir / "inst", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(dir / "inst\\pkg\\a.txt"), "a");
    EXPECT_FALSE(CopyFolder(dir / "pkg", dir / "pkg\\inner", error));
    EXPECT_EQ(error, "La destinazione è una sottostruttura della fonte");
    EXPECT_TRUE(CopyFileOver(dir / "pkg\\a.txt", dir / "b.txt"));
    EXPECT_TRUE(DeleteFolder(dir / "inst"));
    EXPECT_FALSE(PathExists(dir / "inst"));

    // The child's exit code is returned; a program that cannot be started gives -1.
    EXPECT_EQ(RunAndWait("cmd.exe /c exit 7", true), 7);
    EXPECT_EQ(RunAndWait("tavisto-no-such-program.exe", true), -1);
    // IsProcessRunning needs the whole executable name, FindProcessId only a part of it; an empty
    // part matches no process.
    EXPECT_TRUE(IsProcessRunning("TESTS_HOST.EXE"));  // whole name, case ignored
    EXPECT_FALSE(IsProcessRunning("tests_host"));
    EXPECT_EQ(FindProcessId("sts_hos"), ::GetCurrentProcessId());  // substring
    EXPECT_EQ(FindProcessId(""), 0u);
}

}  // namespace
#endif  // _WIN32
