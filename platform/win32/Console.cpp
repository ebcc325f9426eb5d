#include "Console.h"

#include <windows.h>

#include <cstdio>

namespace {

// A standard handle leads nowhere when the process was given none (a GUI-subsystem program
// started from a console without redirection) or one that is no longer open.
bool LeadsNowhere(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
    SetLastError(NO_ERROR);
    return GetFileType(h) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

}  // namespace

bool UseStarterConsole()
{
    const bool out = LeadsNowhere(STD_OUTPUT_HANDLE);
    const bool err = LeadsNowhere(STD_ERROR_HANDLE);
    if (!out && !err) return false;
    // Fails, harmlessly, when the starter has no console (a scheduled task, a service).
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // The C runtime's streams were set up without a handle: they are opened again on the console.
    bool reopened = true;
    if (out) reopened = std::freopen("CONOUT$", "w", stdout) != nullptr;
    if (err) reopened = std::freopen("CONOUT$", "w", stderr) != nullptr && reopened;
    return reopened;
}
