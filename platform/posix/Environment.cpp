/*
 * Reads environment values, the executable path and the temporary base folder, returns fixed
 * install folders, and gives a monotonic millisecond tick and a sleep, using POSIX calls and
 * /proc.
 */
#include "Environment.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

bool GetEnvironmentValue(const std::string& name, std::string& value)
{
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) {
        value.clear();
        return false;
    }
    value = v;
    return true;
}

std::string ExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        // readlink adds no terminator and writes at most buffer.size() bytes, so a result that
        // fills the buffer may have been cut off.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut: try again with more room
    }
}

std::string TempBaseFolder()
{
    std::string base;
    // A TMPDIR that is unset, empty or relative falls back to /tmp; trailing slashes are then
    // dropped, e.g. /var/tmp// becomes /var/tmp.
    if (!GetEnvironmentValue("TMPDIR", base) || base.empty() || base[0] != '/') base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();  // so that base + "/" + name stays a clean path
    return base;
}

std::string ProgramFilesPath() { return "/opt/"; }

std::string WindowsFolderPath() { return "/usr"; }

std::uint32_t TickCount()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // The count is cut to 32 bits and wraps about every 49.7 days, so only the difference between
    // two readings is meaningful across a wrap.
    return static_cast<std::uint32_t>(ms);
}

void SleepMilliseconds(std::uint32_t milliseconds)
{
    // Splits the time into seconds and nanoseconds, e.g. 1500 ms is 1 s and 500000000 ns; a sleep
    // cut short by a signal continues with the time that remains.
    timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec rem{};
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}
