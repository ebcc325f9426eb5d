#pragma once
// Processes on Linux standing in for the Windows process services: starting a command line and
// waiting for it, the table of running processes (from /proc) and forced termination.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a command line the way Windows programs split theirs: blanks separate arguments, double
// quotes group blanks into one argument and are removed; 2n backslashes before a quote give n
// backslashes and the quote acts, 2n+1 give n backslashes and a literal quote; backslashes
// elsewhere are literal; "" inside a quoted part is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts the command line (its first argument is looked up on PATH), with the caller's
// environment and current folder and no descriptors beyond 0-2, and waits for its end without
// time limit. Returns the exit code; 128 + the signal number when a signal ended it; -1 when it
// could not be started (empty command line, program not found or not executable).
int SpawnAndWait(std::string_view commandLine);

struct TProcessEntry {
    std::uint32_t Pid = 0;
    std::string ExeName;  // base name of the executable file, see ProcessExeName
};

// The executable's file name of a process: the base name of /proc/PID/exe, else of argv[0] in
// /proc/PID/cmdline, else /proc/PID/comm (which the kernel cuts at 15 characters). Empty when the
// process is gone or none of them can be read.
std::string ProcessExeName(std::uint32_t pid);

// Living processes in ascending id order (zombies, which have ended and wait to be reaped, are
// left out). False when /proc cannot be read.
bool ListProcessIds(std::vector<std::uint32_t>& pids);
bool ListProcesses(std::vector<TProcessEntry>& processes);

// Sends SIGKILL. False for id 0 (and ids that do not fit a pid), or when the signal cannot be
// delivered (no such process, no permission).
bool TerminateProcessById(std::uint32_t pid);
