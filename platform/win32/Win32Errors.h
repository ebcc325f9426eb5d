#pragma once
// Windows system error codes (GetLastError) as errno values, for the contracts that speak errno.
#include <windows.h>

int ErrnoFromWin32(DWORD error);
