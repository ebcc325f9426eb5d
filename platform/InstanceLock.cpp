/*
 * Takes a machine-wide exclusive lock without waiting: a global named mutex on Windows, an flock
 * on a lock file elsewhere. TryAcquire returns Acquired again while FHeld is set; Release, also
 * run by the destructor, drops the handle or descriptor and clears FHeld, so a later TryAcquire
 * tries anew.
 */
#include "InstanceLock.h"

#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "base/CodePage.h"

TInstanceLock::TInstanceLock(std::string name) : FName(std::move(name)) {}

TInstanceLock::~TInstanceLock() { Release(); }

TInstanceLock::TResult TInstanceLock::TryAcquire()
{
    if (FHeld) return TResult::Acquired;
    const std::u16string wide = Utf8ToUtf16("Global\\" + FName);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(wide.c_str()));
    if (mutex == nullptr) {
        FError = "CreateMutex: error " + std::to_string(GetLastError());
        return TResult::Failed;
    }
    // The mutex already existed, so this handle was not given ownership; another holder, even in
    // this process, keeps it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return TResult::Held;
    }
    FMutex = mutex;
    FHeld = true;
    return TResult::Acquired;
}

void TInstanceLock::Release()
{
    if (FMutex != nullptr) {
        ReleaseMutex(static_cast<HANDLE>(FMutex));
        CloseHandle(static_cast<HANDLE>(FMutex));
        FMutex = nullptr;
    }
    FHeld = false;
}

#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::TInstanceLock(std::string name) : FName(std::move(name)) {}

TInstanceLock::~TInstanceLock() { Release(); }

TInstanceLock::TResult TInstanceLock::TryAcquire()
{
    if (FHeld) return TResult::Acquired;
    // Never truncated or written: the lock is the flock, not the content.
    const int fd = ::open(FName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        FError = FName + ": " + std::strerror(errno);
        return TResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may change it.
        const int e = errno;
        ::close(fd);
        // Any other lock failure, not contention, is reported as Failed with its text in FError.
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
    // Only the lock is dropped; the lock file itself stays on disk.
    if (FFd >= 0) {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
        FFd = -1;
    }
    FHeld = false;
}
#endif
