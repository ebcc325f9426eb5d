// The private folder at a predictable path: created 0700, planted things refused.
// Linux only (links, owners, modes); the Windows side is tested in WindowsTest.cpp.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/TempFolder.h"
#include "support/ScratchFolder.h"

namespace {

// lstat reports a symbolic link's own mode rather than its target's. The mask keeps the permission
// and special bits and drops the file type. Any failure gives 0, which none of the expected modes
// equals.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(TempFolder, CreatesAndReusesOwnFolder)
{
    TScratchFolder dir;
    // The umask is cleared around the creation, so the 0700 checked next comes from
    // CreatePrivateFolder itself and not from the process mask. The trailing slash checks that
    // such a path is accepted.
    const mode_t old = umask(0);
    EXPECT_EQ(CreatePrivateFolder(dir / "t/"), TPrivateFolderResult::Created);
    umask(old);
    EXPECT_EQ(ModeOf(dir / "t"), 0700u);
    // The folder is widened to 0777, so the second call has to narrow an existing folder back to
    // 0700 for the following check to pass.
    chmod((dir / "t").c_str(), 0777);
    EXPECT_EQ(CreatePrivateFolder(dir / "t"), TPrivateFolderResult::Existing);
    EXPECT_EQ(ModeOf(dir / "t"), 0700u);  // narrowed again
    EXPECT_EQ(CreatePrivateFolder(dir / "missing/t"), TPrivateFolderResult::Failed);  // one level only
}

TEST(TempFolder, RefusesWhatWasPlanted)
{
    TScratchFolder dir;
    MakeFolder(dir / "victim");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    WriteFile(dir / "file", "x");
    EXPECT_EQ(CreatePrivateFolder(dir / "link"), TPrivateFolderResult::Refused);
    EXPECT_EQ(CreatePrivateFolder(dir / "link/"), TPrivateFolderResult::Refused);
    EXPECT_EQ(CreatePrivateFolder(dir / "dangling"), TPrivateFolderResult::Refused);
    EXPECT_EQ(CreatePrivateFolder(dir / "file"), TPrivateFolderResult::Refused);
    EXPECT_EQ(ModeOf(dir / "victim"), 0755u);  // untouched
    EXPECT_FALSE(PathExists(dir / "nowhere"));
}

TEST(TempFolder, RefusesFolderOfAnotherUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    TScratchFolder dir;
    MakeFolder(dir / "theirs");
    ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(CreatePrivateFolder(dir / "theirs"), TPrivateFolderResult::Refused);
}

}  // namespace
#endif  // _WIN32
