// The one-at-a-time lock across lock objects and processes, and the volume queries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DiskSpace.h"
#include "platform/InstanceLock.h"
#include "support/ScratchFolder.h"

namespace {

// What a freshly forked process gets when it tries the lock.
TInstanceLock::TResult TryInChild(const std::string& path)
{
    // The child sends its result back as its exit status, and the parent casts that status back to
    // the enum.
    const pid_t pid = fork();
    if (pid == 0) {
        TInstanceLock lock(path);
        // _exit ends the child without running destructors, so nothing of the parent's state is
        // torn down there.
        _exit(static_cast<int>(lock.TryAcquire()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<TInstanceLock::TResult>(WEXITSTATUS(status));
}

TEST(InstanceLock, OneHolderAtATimeAcrossObjectsAndProcesses)
{
    TScratchFolder dir;
    const std::string path = dir / "updater.lock";
    TInstanceLock first(path);
    ASSERT_EQ(first.TryAcquire(), TInstanceLock::TResult::Acquired);
    TInstanceLock second(path);
    // A second lock object in the same process is refused too.
    EXPECT_EQ(second.TryAcquire(), TInstanceLock::TResult::Held);
    EXPECT_EQ(TryInChild(path), TInstanceLock::TResult::Held);
    first.Release();
    // After Release, both the child and the waiting second object can acquire.
    EXPECT_EQ(TryInChild(path), TInstanceLock::TResult::Acquired);
    EXPECT_EQ(second.TryAcquire(), TInstanceLock::TResult::Acquired);
}

TEST(InstanceLock, EndOfTheHolderReleasesIt)
{
    TScratchFolder dir;
    const std::string path = dir / "updater.lock";
    int ready[2];
    // The pipe makes the parent wait until the child holds the lock.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        TInstanceLock lock(path);
        lock.TryAcquire();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        pause();  // killed while holding the lock
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    TInstanceLock lock(path);
    EXPECT_EQ(lock.TryAcquire(), TInstanceLock::TResult::Held);
    // SIGKILL gives the child no chance to release. The lock frees only because its holder has
    // ended.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.TryAcquire(), TInstanceLock::TResult::Acquired);
    close(ready[0]);
    close(ready[1]);
}

// The name is predictable: a link planted there is not followed (nothing is created through it).
TEST(InstanceLock, LinkAtThePathIsRefused)
{
    TScratchFolder dir;
    const std::string target = dir / "elsewhere";
    // A dangling link is planted at the lock's name. TryAcquire must fail, name the path in its
    // error, and not create the link's target.
    ASSERT_EQ(symlink(target.c_str(), (dir / "updater.lock").c_str()), 0);
    TInstanceLock lock(dir / "updater.lock");
    EXPECT_EQ(lock.TryAcquire(), TInstanceLock::TResult::Failed);
    EXPECT_NE(lock.Error().find("updater.lock"), std::string::npos) << lock.Error();
    EXPECT_FALSE(PathExists(target));
}

TEST(DiskSpace, VolumeQueries)
{
    TScratchFolder dir;
    WriteFile(dir / "f", "x");
    std::uint64_t a = 0, b = 0;
    // The folder and a file inside it share a volume. /proc is expected to be on a different one,
    // and a missing path returns false.
    ASSERT_TRUE(VolumeId(dir.Path(), a));
    ASSERT_TRUE(VolumeId(dir / "f", b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(VolumeId("/proc/self", b));
    EXPECT_NE(a, b);
    EXPECT_FALSE(VolumeId(dir / "missing", a));
}

}  // namespace
