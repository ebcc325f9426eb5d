// What stands at a path, as the run asks before it reads a configuration, a manifest or a package:
// only a regular file is read as one. A FIFO or a device where a file is expected would block
// the read, or never end it. Linux only (FIFOs, devices); the Windows side is in WindowsTest.cpp.
#ifndef _WIN32
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchFolder.h"

namespace {

TEST(FileSystem, OnlyRegularFilesAndFoldersAreTakenForThem)
{
    TScratchFolder dir;
    WriteFile(dir / "file", "x");
    MakeFolder(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "folder").c_str(), (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool file, folder;
        TPathKind kind;
    } cases[] = {
        {dir / "file", true, false, TPathKind::File},
        {dir / "folder", false, true, TPathKind::Folder},
        {dir / "fifo", false, false, TPathKind::Other},
        {"/dev/zero", false, false, TPathKind::Other},
        {dir / "to-file", true, false, TPathKind::Link},
        {dir / "to-folder", false, true, TPathKind::Link},
        {dir / "to-fifo", false, false, TPathKind::Link},
        {dir / "dangling", false, false, TPathKind::Link},
        {dir / "missing", false, false, TPathKind::Missing},
        {"", false, false, TPathKind::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFilePath(c.path), c.file);
        EXPECT_EQ(IsFolderPath(c.path), c.folder);
        EXPECT_EQ(PathKind(c.path), c.kind);
    }
}

}  // namespace
#endif  // _WIN32
