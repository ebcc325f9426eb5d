#pragma once
// Processes: starting a command line and waiting for it, the table of running processes and forced
// termination. Windows: CreateProcessW, the Toolhelp32 snapshot, OpenProcess + TerminateProcess;
// Linux: posix_spawnp, /proc and SIGKILL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a command line the way Windows programs split theirs: blanks separate arguments, double
// quotes group blanks into one argument and are removed; 2n backslashes before a quote give n
// backslashes and the quote acts, 2n+1 give n backslashes and a literal quote; backslashes
// elsewhere are literal; "" inside a quoted part is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts the command line (its first argument is looked up on the search path), with the caller's
// environment and current folder and no inherited handles beyond standard input, output and
// error, and waits for its end without time limit. Returns the exit code; on Linux 128 + the
// signal number when a signal ended it; -1 when it could not be started (empty command line,
// program not found or not executable). On Windows the program gets a console of its own (creation
// flags 48), shown normally or, with `hidden`, hidden; Linux has no console window to hide.
int SpawnAndWait(std::string_view commandLine, bool hidden = false);

struct TProcessEntry {
    std::uint32_t Pid = 0;
    std::string ExeName;  // base name of the executable file, see ProcessExeName
};

// The executable's file name of a process. Windows: the base name of its first module
// (OpenProcess with query and read rights, EnumProcessModules, GetModuleBaseNameW). Linux: the base
// name of /proc/PID/exe, else of argv[0] in /proc/PID/cmdline, else /proc/PID/comm (which the
// kernel cuts at 15 characters). Empty when the process is gone or cannot be read.
std::string ProcessExeName(std::uint32_t pid);

// Living processes in ascending id order (on Linux zombies, which have ended and wait to be
// reaped, are left out; on Windows the idle pseudo-process of id 0 is). ListProcessIds takes
// EnumProcesses / /proc; ListProcesses the Toolhelp32 snapshot (executable names of up to 260
// characters) / /proc. False when the table cannot be read.
bool ListProcessIds(std::vector<std::uint32_t>& pids);
bool ListProcesses(std::vector<TProcessEntry>& processes);

// Ends the process at once: TerminateProcess with exit code 0 after OpenProcess with all rights
// (handle inheritable) on Windows, SIGKILL on Linux. False for id 0 (and on Linux ids that do not
// fit a pid), or when the process cannot be opened or ended (no such process, no permission).
bool TerminateProcessById(std::uint32_t pid);
