#pragma once
// A machine-wide "one at a time" lock: held by the process that took it until it releases it or
// ends (a crash releases it too, so a stale lock never blocks the next run).
//   POSIX: flock() on a lock file; the file is opened without following a link, since its name
//          is predictable and the updater runs as root.
//   Win32: a named mutex in the global namespace.
#include <string>

class TInstanceLock {
public:
    // `name` names the lock: on POSIX a lock file (an absolute path), on Win32 the mutex's
    // name ("Global\\" is put in front).
    explicit TInstanceLock(std::string name);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    enum class TResult {
        Acquired,  // ours until Release or the end of the process
        Held,      // another process (or another lock object) holds it
        Failed,    // the lock could not be made; Error() says why
    };
    TResult TryAcquire();
    void Release();
    bool Held() const { return FHeld; }
    const std::string& Error() const { return FError; }

private:
    std::string FName;
    std::string FError;
    bool FHeld = false;
#ifdef _WIN32
    void* FMutex = nullptr;
#else
    int FFd = -1;
#endif
};
