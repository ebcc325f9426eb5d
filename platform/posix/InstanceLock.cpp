/*
 * Holds a single-instance lock as an exclusive, non-blocking flock on a named file that stays open
 * while held; the destructor releases it. TryAcquire reports Held when another open file has the
 * lock, and stores a message in FError on other failures.
 */
#include "InstanceLock.h"

#include <cstring>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::TInstanceLock(std::string name) : FName(std::move(name)) {}

TInstanceLock::~TInstanceLock() { Release(); }

TInstanceLock::TResult TInstanceLock::TryAcquire()
{
    // A second call while the lock is held succeeds without opening the file again.
    if (FHeld) return TResult::Acquired;
    // Never truncated or written: the lock is the flock, not the content.
    const int fd = ::open(FName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        FError = FName + ": " + std::strerror(errno);
        return TResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        // The descriptor is closed in both cases, so a failed attempt leaves nothing open.
        if (e == EWOULDBLOCK) return TResult::Held;
        FError = FName + ": " + std::strerror(e);
        return TResult::Failed;
    }
    FFd = fd;
    FHeld = true;
    return TResult::Acquired;
}

void TInstanceLock::Release()
{
    // Safe to call when nothing is held: FFd is -1 then and only FHeld is reset.
    if (FFd >= 0) {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
        FFd = -1;
    }
    FHeld = false;
}
