// The copy's safety net on real folders: what the copy replaces and adds, the backup, and the
// restore after a copy that stopped part-way.
#include "app/InstallBackup.h"
#include "app/PackageCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "host/CorvanExtra.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Every file and link below root, by relative path, with its content (a link: "-> target").
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel + "/"] = "";
        } else {
            out[rel] = ReadFile(it->path().string());
        }
    }
    return out;
}

void Put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, content);
}

struct InstallFixture {
    TScratchFolder dir;
    std::string install = dir / "Tavisto/";
    std::string update = dir / "tmp/0123/Tavisto";
    std::string backup = dir / "tmp/1711.201711171618.backup/";
    InstallFixture() {
        Put(install + "ZUDedu.exe", "old program");
        Put(install + "Leggimi.txt", "old notes");
        Put(install + "Update/1708.dbqz", "old script");
        Put(install + "config.ini", "[MySQL]");
        fs::create_symlink("ZUDedu.exe", install + "current.exe");
        Put(update + "/ZUDedu.exe", "new program, longer");
        Put(update + "/Leggimi.txt", "new notes");
        Put(update + "/Update/1711.dbqz", "new script");
        Put(update + "/Report/Nuovo/DDT.rpt", "new report");
        fs::create_symlink("Leggimi.txt", update + "/current.exe");
        fs::create_directories(backup);
    }
};

TEST(InstallBackup, AssessesWhatTheCopyReplacesAndAdds) {
    InstallFixture f;
    const TCopyImpact impact = AssessCopy(f.update, f.install);
    EXPECT_EQ(impact.Replaced, (std::vector<std::string>{"Leggimi.txt", "ZUDedu.exe", "current.exe"}));
    EXPECT_EQ(impact.Added, (std::vector<std::string>{"Report/Nuovo/DDT.rpt", "Update/1711.dbqz"}));
    EXPECT_EQ(impact.AddedFolders, (std::vector<std::string>{"Report", "Report/Nuovo"}));
    EXPECT_EQ(impact.ReplacedBytes, std::string("old program").size() + std::string("old notes").size());
    EXPECT_EQ(impact.NewBytes, std::string("new program, longer").size() + std::string("new notes").size() +
                                   std::string("new script").size() + std::string("new report").size());
}

// The copy got part of the way: some files replaced, some added, then it stopped. Afterwards
// the installation is exactly what it was.
TEST(InstallBackup, RestoreUndoesACopyThatStoppedPartWay) {
    InstallFixture f;
    chmod((f.install + "ZUDedu.exe").c_str(), 0750);
    const auto before = Tree(f.install);
    const TCopyImpact impact = AssessCopy(f.update, f.install);
    std::string error;
    ASSERT_TRUE(MakeBackup(impact, f.install, f.backup, error)) << error;
    EXPECT_EQ(ReadFile(f.backup + "ZUDedu.exe"), "old program");
    EXPECT_EQ(fs::read_symlink(f.backup + "current.exe"), "ZUDedu.exe");

    // What a copy that stopped after a few files leaves behind.
    Put(f.install + "ZUDedu.exe", "new program, longer");
    fs::remove(f.install + "current.exe");
    fs::create_symlink("Leggimi.txt", f.install + "current.exe");
    Put(f.install + "Report/Nuovo/DDT.rpt", "new report");
    ASSERT_NE(Tree(f.install), before);

    ASSERT_TRUE(RestoreBackup(impact, f.install, f.backup, error)) << error;
    EXPECT_EQ(Tree(f.install), before);
    struct stat st {};
    ASSERT_EQ(stat((f.install + "ZUDedu.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // A folder that held something of the operator's before is never taken away.
    EXPECT_TRUE(PathExists(f.install + "Update/1708.dbqz"));
}

TEST(InstallBackup, BackupFailureIsReported) {
    InstallFixture f;
    const TCopyImpact impact = AssessCopy(f.update, f.install);
    std::string error;
    // A file where the backup needs a folder.
    WriteFile(f.dir / "tmp/blocked", "x");
    EXPECT_FALSE(MakeBackup(impact, f.install, f.dir / "tmp/blocked/", error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

TEST(InstallBackup, OnlyEarlierBackupsOfOursAreRemoved) {
    TScratchFolder dir;
    const std::string base = dir.Path();
    for (const char* name : {"1710.201710010101.backup", "1711.201711171618.backup", "1711.201711171700.backup"})
        fs::create_directories(base + "/" + name + "/Update");
    fs::create_directories(base + "/notes.backup");           // not one of ours by its name
    fs::create_directories(base + "/1711.2017111716.backup");  // stamp too short
    fs::create_directories(base + "/elsewhere");
    fs::create_directory_symlink(base + "/elsewhere", base + "/1709.201709090909.backup");
    std::vector<std::string> removed;
    RemoveEarlierBackups(base, BackupFolderName(base, "1711", [] {
                             std::tm t{};
                             t.tm_year = 117, t.tm_mon = 10, t.tm_mday = 17, t.tm_hour = 17, t.tm_min = 0;
                             return t;
                         }()),
                         [&](const std::string& p) { removed.push_back(p); });
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{dir / "1710.201710010101.backup", dir / "1711.201711171618.backup"}));
    EXPECT_TRUE(PathExists(base + "/1711.201711171700.backup/Update"));
    EXPECT_TRUE(PathExists(base + "/notes.backup"));
    EXPECT_TRUE(PathExists(base + "/1711.2017111716.backup"));
    EXPECT_TRUE(PathExists(base + "/elsewhere"));
}

TEST(InstallBackup, RoomForTheCopyAndItsBackup) {
    InstallFixture f;
    TCopyImpact impact = AssessCopy(f.update, f.install);
    EXPECT_EQ(CopyRoomShortage(impact, f.install, f.dir / "tmp"), "");
    std::uint64_t free = 0;
    ASSERT_TRUE(FreeDiskSpace(f.install, free));
    // Copy and backup share the volume: each would fit alone, together they do not. The margins
    // are wide because other processes write to and free the same disk while the test runs.
    impact.NewBytes = impact.ReplacedBytes = free / 8 * 5;
    EXPECT_EQ(RoomShortage(f.install, impact.NewBytes), "");
    EXPECT_EQ(RoomShortage(f.install, impact.ReplacedBytes), "");
    const std::string shortage = CopyRoomShortage(impact, f.install, f.dir / "tmp");
    EXPECT_EQ(shortage.rfind("spazio su disco insufficiente in " + f.install + ": servono ", 0), 0u) << shortage;
}

}  // namespace
