// Folder copy and delete with the shell's contract and result codes, on real folders.
// Linux only (links, modes, other users); the Windows side is tested in WindowsTest.cpp.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FolderOps.h"
#include "support/ScratchFolder.h"

namespace {

// lstat reports a link's own mode, not its target's. The mask keeps permission, setuid, setgid and
// sticky bits. A missing path yields 0, so a comparison fails without an exception.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Copying Tavisto into root gives root/Tavisto and merges. Files only in the target (keep.txt,
// old.dbqz) survive. A read-only file is replaced. The old a.txt is longer than the new one, so
// any leftover tail would show.
TEST(FolderOps, CopyPutsSourceUnderItsNameAndMerges)
{
    TScratchFolder dir;
    // source: Tavisto/{a.txt, bin/run.sh (0755), Update/1710.dbqz}
    MakeFolder(dir / "Tavisto");
    MakeFolder(dir / "Tavisto/bin");
    MakeFolder(dir / "Tavisto/Update");
    WriteFile(dir / "Tavisto/a.txt", "new a");
    WriteFile(dir / "Tavisto/bin/run.sh", "#!/bin/sh\n");
    chmod((dir / "Tavisto/bin/run.sh").c_str(), 0755);
    WriteFile(dir / "Tavisto/Update/1710.dbqz", "sql");
    // target already holds Tavisto/{a.txt (read-only), keep.txt, Update/old.dbqz}
    MakeFolder(dir / "root");
    MakeFolder(dir / "root/Tavisto");
    MakeFolder(dir / "root/Tavisto/Update");
    WriteFile(dir / "root/Tavisto/a.txt", "old a, longer than the new one");
    // Mode 0444 makes a.txt read-only, and the copy must replace it anyway.
    chmod((dir / "root/Tavisto/a.txt").c_str(), 0444);
    WriteFile(dir / "root/Tavisto/keep.txt", "kept");
    WriteFile(dir / "root/Tavisto/Update/old.dbqz", "old");

    // The trailing slash is on the target here and on the source in the second copy; both forms
    // must name the same folders.
    ASSERT_EQ(ShellCopyFolder(dir / "Tavisto", dir / "root/"), kShellOk);
    EXPECT_EQ(ReadFile(dir / "root/Tavisto/a.txt"), "new a");
    EXPECT_EQ(ReadFile(dir / "root/Tavisto/keep.txt"), "kept");
    EXPECT_EQ(ReadFile(dir / "root/Tavisto/Update/1710.dbqz"), "sql");
    EXPECT_EQ(ReadFile(dir / "root/Tavisto/Update/old.dbqz"), "old");
    EXPECT_EQ(ModeOf(dir / "root/Tavisto/bin/run.sh"), 0755u);
    // The copy lands under root/Tavisto, never spread into root itself.
    EXPECT_FALSE(PathExists(dir / "root/a.txt"));  // content lands under the source's name only

    // Copying again changes nothing and succeeds (replace without asking).
    EXPECT_EQ(ShellCopyFolder(dir / "Tavisto/", dir / "root"), kShellOk);
    EXPECT_EQ(ReadFile(dir / "root/Tavisto/a.txt"), "new a");
}

// A missing target chain is created. A single file as source is copied under its own name into the
// target.
TEST(FolderOps, CopyCreatesMissingTargetAndCopiesSingleFiles)
{
    TScratchFolder dir;
    MakeFolder(dir / "src");
    WriteFile(dir / "src/f", "x");
    EXPECT_EQ(ShellCopyFolder(dir / "src", dir / "new/deeper"), kShellOk);
    EXPECT_EQ(ReadFile(dir / "new/deeper/src/f"), "x");
    EXPECT_EQ(ShellCopyFolder(dir / "src/f", dir / "other"), kShellOk);
    EXPECT_EQ(ReadFile(dir / "other/f"), "x");
}

// A link inside the source is copied as a link: what it points to (outside the source) is
// neither read nor written.
TEST(FolderOps, CopyNeverFollowsLinksOutOfTheSource)
{
    TScratchFolder dir;
    MakeFolder(dir / "outside");
    WriteFile(dir / "outside/secret", "secret");
    MakeFolder(dir / "src");
    ASSERT_EQ(symlink((dir / "outside/secret").c_str(), (dir / "src/link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "src/dirlink").c_str()), 0);
    MakeFolder(dir / "dst");
    ASSERT_EQ(ShellCopyFolder(dir / "src", dir / "dst"), kShellOk);
    char buf[256] = {};
    // readlink does not add a terminator. The zeroed buffer and the size minus one leave one in
    // place.
    ASSERT_GT(readlink((dir / "dst/src/link").c_str(), buf, sizeof buf - 1), 0);
    EXPECT_EQ(std::string(buf), dir / "outside/secret");
    struct stat st {};
    // lstat inspects dirlink itself: a copied link must still be a link, not a folder.
    ASSERT_EQ(lstat((dir / "dst/src/dirlink").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(PathExists(dir / "dst/src/dirlink/secret/x"));
}

TEST(FolderOps, CopyResultCodes)
{
    TScratchFolder dir;
    MakeFolder(dir / "src");
    MakeFolder(dir / "src/inner");
    WriteFile(dir / "src/f", "x");
    WriteFile(dir / "file", "x");
    // A file already sits where the copied folder src must go.
    MakeFolder(dir / "clash");
    WriteFile(dir / "clash/src", "a file where the folder must go");
    MakeFolder(dir / "clash2");
    MakeFolder(dir / "clash2/src");
    // A folder already sits where the copied file src/f must go.
    MakeFolder(dir / "clash2/src/f");  // a folder where the file must go
    const struct {
        const char* Name;
        std::string Source;
        std::string Target;
        int Code;
    } cases[] = {
        {"missing source", dir / "nope", dir / "dst", kShellInvalidPath},
        {"empty source", "", dir / "dst", kShellInvalidPath},
        {"same folder", dir / "src", dir.Path(), kShellSameFile},
        {"target inside source", dir / "src", dir / "src/inner", kShellDestInsideSource},
        {"target is the source", dir / "src", dir / "src", kShellDestInsideSource},
        {"missing target inside source", dir / "src", dir / "src/new/deeper", kShellDestInsideSource},
        {"same folder through ..", dir / "src", dir / "src/inner/..", kShellDestInsideSource},
        {"same folder through missing/..", dir / "src", dir / "gone/..", kShellSameFile},
        {"target is a file", dir / "src", dir / "file", kShellDestIsFile},
        {"file where folder goes", dir / "src", dir / "clash", kShellDestIsFile},
        {"folder where file goes", dir / "src", dir / "clash2", kShellDestIsFolder},
        {"name too long", dir / "src", dir / std::string(300, 'n'), kShellNameTooLong},
        {"root source", "/", dir / "dst", kShellRootSource},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        EXPECT_EQ(ShellCopyFolder(tc.Source, tc.Target), tc.Code);
    }
    // The "missing target inside source" case must be refused before any folder is made.
    EXPECT_FALSE(PathExists(dir / "src/new"));  // refused before anything was created
}

// Root writes anywhere, so as root the check runs in a child that has become "nobody".
TEST(FolderOps, CopyIntoUnwritableTargetIsAccessDenied)
{
    TScratchFolder dir;
    // The folder and src are opened to everyone so the child can still reach them after dropping
    // to "nobody". Only "locked" (0555) denies writing.
    chmod(dir.Path().c_str(), 0777);
    MakeFolder(dir / "src");
    chmod((dir / "src").c_str(), 0777);
    MakeFolder(dir / "locked");
    chmod((dir / "locked").c_str(), 0555);
    // The child leaves through _exit, which runs no destructors, so the parent's scratch folder is
    // not removed from the child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 65534 is the id the comment calls "nobody". Exit 2 means the drop failed, 1 a wrong
        // result code, 0 success. A non-root runner skips the drop because it already cannot write
        // there.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(ShellCopyFolder(dir / "src", dir / "locked") == kShellAccessDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FolderOps, DeleteRemovesTreeWithReadOnlyParts)
{
    TScratchFolder dir;
    MakeFolder(dir / "tmp");
    MakeFolder(dir / "tmp/sub");
    WriteFile(dir / "tmp/ro.txt", "x");
    WriteFile(dir / "tmp/sub/ro2.txt", "y");
    chmod((dir / "tmp/ro.txt").c_str(), 0444);
    chmod((dir / "tmp/sub/ro2.txt").c_str(), 0444);
    // sub is 0555, so its file cannot be unlinked while that mode stays, yet the delete must still
    // succeed.
    chmod((dir / "tmp/sub").c_str(), 0555);
    ASSERT_EQ(ShellDeleteFolder(dir / "tmp"), kShellOk);
    EXPECT_FALSE(PathExists(dir / "tmp"));
    // A second delete finds nothing and reports an invalid path. "/" and "//" both name the root
    // and are refused.
    EXPECT_EQ(ShellDeleteFolder(dir / "tmp"), kShellInvalidPath);
    EXPECT_EQ(ShellDeleteFolder(""), kShellInvalidPath);
    EXPECT_EQ(ShellDeleteFolder("/"), kShellRootSource);
    EXPECT_EQ(ShellDeleteFolder("//"), kShellRootSource);
}

// A path whose last name is "." or ".." names no folder of its own: "x/.." is x's parent, and
// "/tmp/.." or "/." the root. Such a path is refused and nothing is removed.
TEST(FolderOps, DeleteRefusesDotNames)
{
    TScratchFolder dir;
    MakeFolder(dir / "a");
    WriteFile(dir / "a/keep", "k");
    WriteFile(dir / "keep", "k");
    // All four spellings are refused, and the keep files prove that neither dir nor a lost
    // anything.
    for (const std::string& path : {dir / "a/..", dir / "a/../", dir / "a/.", dir / "a/./"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ShellDeleteFolder(path), kShellInvalidPath);
    }
    EXPECT_EQ(ReadFile(dir / "keep"), "k");
    EXPECT_EQ(ReadFile(dir / "a/keep"), "k");
}

// Links are removed themselves; what they point to stays.
TEST(FolderOps, DeleteNeverFollowsLinks)
{
    TScratchFolder dir;
    MakeFolder(dir / "keep");
    WriteFile(dir / "keep/precious", "p");
    MakeFolder(dir / "tmp");
    ASSERT_EQ(symlink((dir / "keep").c_str(), (dir / "tmp/link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "keep").c_str(), (dir / "toplink").c_str()), 0);
    // tmp holds a link to keep, and toplink is itself a link. Both deletes remove only the links.
    EXPECT_EQ(ShellDeleteFolder(dir / "tmp"), kShellOk);
    EXPECT_EQ(ShellDeleteFolder(dir / "toplink"), kShellOk);
    EXPECT_FALSE(PathExists(dir / "toplink"));
    EXPECT_EQ(ReadFile(dir / "keep/precious"), "p");
}

TEST(FolderOps, CopyFileReplacing)
{
    TScratchFolder dir;
    WriteFile(dir / "a", "content a");
    WriteFile(dir / "b", "a longer old content of b");
    chmod((dir / "b").c_str(), 0444);
    // The read-only target b is replaced in full, with none of its longer old content left.
    EXPECT_TRUE(CopyFileReplacing(dir / "a", dir / "b"));
    EXPECT_EQ(ReadFile(dir / "b"), "content a");
    EXPECT_TRUE(CopyFileReplacing(dir / "a", dir / "a"));  // onto itself: nothing lost
    EXPECT_EQ(ReadFile(dir / "a"), "content a");
    EXPECT_TRUE(CopyFileReplacing(dir / "a", dir / "c"));
    EXPECT_EQ(ReadFile(dir / "c"), "content a");
    // A missing source creates no target file.
    EXPECT_FALSE(CopyFileReplacing(dir / "missing", dir / "d"));
    EXPECT_FALSE(PathExists(dir / "d"));
    EXPECT_FALSE(CopyFileReplacing(dir / "a", dir / "no/such/folder/x"));
    // A folder is refused both as the source and as the target (f).
    EXPECT_FALSE(CopyFileReplacing(dir.Path(), dir / "e"));  // a folder is not a file
    MakeFolder(dir / "f");
    EXPECT_FALSE(CopyFileReplacing(dir / "a", dir / "f"));
}

TEST(FolderOps, ErrnoMapping)
{
    EXPECT_EQ(ShellCodeFromErrno(ENOENT), kShellInvalidPath);
    EXPECT_EQ(ShellCodeFromErrno(EACCES), kShellAccessDenied);
    EXPECT_EQ(ShellCodeFromErrno(EPERM), kShellAccessDenied);
    EXPECT_EQ(ShellCodeFromErrno(ENOSPC), kShellNoSpace);
    // An errno with no mapping of its own falls back to kShellUnspecified.
    EXPECT_EQ(ShellCodeFromErrno(EIO), kShellUnspecified);
}

}  // namespace
#endif  // _WIN32
