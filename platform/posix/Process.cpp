/*
 * Runs a command and waits for its exit code, and lists or kills processes through /proc.
 * SpawnAndWait splits the command line into arguments and starts the program with posix_spawnp.
 * ListProcesses builds on ListProcessIds, which keeps live processes in ascending order, and names
 * each with ProcessExeName, which tries the exe link, then the first cmdline word, then comm.
 */
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/TextFile.h"

extern char** environ;

int SpawnAndWait(std::string_view commandLine, bool /*hidden*/)
{
    std::vector<std::string> args = SplitCommandLine(commandLine);
    // An empty command or program name gives -1, as does any failure to spawn or wait.
    if (args.empty() || args[0].empty()) return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // argv points into the strings of args, which stay alive until the spawn is done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child gets only standard input, output and error: nothing else of ours leaks into it.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Nor our signal set-up: a new program starts with default dispositions and nothing blocked
    // (an ignored SIGPIPE, for one, would otherwise carry over through exec).
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and hands the child our environment.
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;

    int status = 0;
    // Interrupted waits are repeated until this child's status arrives.
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, 0);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by a signal reports 128 plus the signal number, e.g. SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

namespace {

std::string BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ProcPath(std::uint32_t pid, const char* leaf)
{
    char buf[64];
    // A 32-bit pid and a short leaf name fit easily in the 64-byte buffer.
    std::snprintf(buf, sizeof buf, "/proc/%u/%s", pid, leaf);
    return buf;
}

// State letter from /proc/PID/stat ("pid (comm) S ..."); the name may hold ')' so search from the end.
char ProcessState(std::uint32_t pid)
{
    std::string stat;
    if (!ReadFileBytes(ProcPath(pid, "stat"), stat)) return '?';
    const std::size_t close = stat.rfind(')');
    // The state letter sits two characters after the last ')', past a space; '?' when the file is
    // unreadable or too short.
    if (close == std::string::npos || close + 2 >= stat.size()) return '?';
    return stat[close + 2];
}

bool ParsePid(const char* name, std::uint32_t& pid)
{
    // Only all-digit names up to INT_MAX count as pids, so entries such as self are skipped.
    if (*name == '\0') return false;
    std::uint64_t v = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        // The limit is checked after each digit, so a long digit string cannot overflow v.
        if (v > static_cast<std::uint64_t>(INT_MAX)) return false;
    }
    pid = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

std::string ProcessExeName(std::uint32_t pid)
{
    char target[PATH_MAX];
    const std::string exe = ProcPath(pid, "exe");
    // readlink adds no terminator, so the count n marks the end of the path.
    const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string_view path(target, static_cast<std::size_t>(n));
        // A replaced or removed executable is shown with this suffix; the name is still the file's.
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted)
            path.remove_suffix(kDeleted.size());
        return BaseName(path);
    }
    std::string cmdline;
    // When the exe link cannot be read, the first NUL-separated word of cmdline names the program;
    // an empty cmdline falls through to comm.
    if (ReadFileBytes(ProcPath(pid, "cmdline"), cmdline) && !cmdline.empty() && cmdline[0] != '\0') {
        const std::size_t end = cmdline.find('\0');
        std::string name = BaseName(std::string_view(cmdline).substr(0, end));
        if (!name.empty()) return name;
    }
    std::string comm;
    if (ReadFileBytes(ProcPath(pid, "comm"), comm)) {
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        return comm;
    }
    return {};
}

bool ListProcessIds(std::vector<std::uint32_t>& pids)
{
    pids.clear();
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return false;
    while (const dirent* e = ::readdir(dir)) {
        std::uint32_t pid = 0;
        if (!ParsePid(e->d_name, pid)) continue;
        const char state = ProcessState(pid);
        if (state == '?' || state == 'Z' || state == 'X') continue;  // gone, or ended and not yet reaped
        pids.push_back(pid);
    }
    ::closedir(dir);
    // readdir promises no order, so the ids are sorted.
    std::sort(pids.begin(), pids.end());
    return true;
}

bool ListProcesses(std::vector<TProcessEntry>& processes)
{
    processes.clear();
    std::vector<std::uint32_t> pids;
    if (!ListProcessIds(pids)) return false;
    for (std::uint32_t pid : pids) {
        std::string name = ProcessExeName(pid);
        if (name.empty()) continue;  // ended while we looked
        processes.push_back({pid, std::move(name)});
    }
    return true;
}

bool TerminateProcessById(std::uint32_t pid)
{
    // 0 and negative values would signal whole process groups: never.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    // SIGKILL cannot be caught or ignored; false when kill fails, e.g. for no such process or no
    // permission.
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}
