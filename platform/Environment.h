#pragma once
// Process environment, the running executable, the system's folders, the temporary base folder
// and the millisecond tick counter. Texts are UTF-8 on both systems; on Windows they pass through
// the wide (UTF-16) calls.
#include <cstdint>
#include <string>

// The separator of the names in a path.
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// Value of an environment variable; false (and value emptied) when it is not set.
bool GetEnvironmentValue(const std::string& name, std::string& value);

// Absolute path of the running program's file (GetModuleFileNameW; /proc/self/exe); empty when
// unreadable.
std::string ExecutablePath();

// Folder for temporary files without a trailing delimiter: on Windows the one GetTempPathW names;
// elsewhere $TMPDIR when it is set to an absolute path, else "/tmp".
std::string TempBaseFolder();

// The Program Files folder with a trailing delimiter: on Windows the value "ProgramFilesDir" of
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion (read only), "\" when it cannot be
// read; elsewhere "/opt/".
std::string ProgramFilesPath();

// The system's own folder without a trailing delimiter: GetWindowsDirectoryW; "/usr" elsewhere.
std::string WindowsFolderPath();

// Milliseconds from a monotonic clock, wrapping at 2^32 like the Windows tick counter.
std::uint32_t TickCount();

// Sleeps for the given number of milliseconds (resumes after signals).
void SleepMilliseconds(std::uint32_t milliseconds);
