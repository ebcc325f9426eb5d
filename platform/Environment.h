#pragma once
// Process environment, the running executable, the temporary base folder and the millisecond tick
// counter: the Linux stand-ins for the Windows kernel calls the host services rely on.
#include <cstdint>
#include <string>

// Value of an environment variable; false (and value emptied) when it is not set.
bool GetEnvironmentValue(const std::string& name, std::string& value);

// Absolute path of the running program's file (from /proc/self/exe); empty when unreadable.
std::string ExecutablePath();

// Folder for temporary files without a trailing "/": $TMPDIR when it is set to an absolute path,
// else "/tmp".
std::string TempBaseFolder();

// Milliseconds from a monotonic clock, wrapping at 2^32 like the Windows tick counter.
std::uint32_t TickCount();

// Sleeps for the given number of milliseconds (resumes after signals).
void SleepMilliseconds(std::uint32_t milliseconds);
