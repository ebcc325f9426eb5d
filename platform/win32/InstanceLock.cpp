/*
 * Keeps a single named lock across processes. TryAcquire creates a mutex in the Global namespace
 * that it owns, and reports Held when another process created it first. The handle is kept until
 * Release or destruction, and a repeated TryAcquire while held returns Acquired at once.
 */
#include "InstanceLock.h"

#include <string>
#include <utility>

#include <windows.h>

#include "win32/Wide.h"

TInstanceLock::TInstanceLock(std::string name) : FName(std::move(name)) {}

TInstanceLock::~TInstanceLock() { Release(); }

TInstanceLock::TResult TInstanceLock::TryAcquire()
{
    if (FHeld) return TResult::Acquired;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, Widen("Global\\" + FName).c_str());
    if (mutex == nullptr) {
        FError = "CreateMutex: error " + std::to_string(GetLastError());
        return TResult::Failed;
    }
    // The name was taken, so the handle to that other mutex is closed at once.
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

