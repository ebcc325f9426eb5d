/*
 * Re-executes this program under unshare in new PID, mount and network namespaces, with
 * TAVISTO_ISOLATED=1 marking the child. RunSelfIsolated goes through the shell and captures the
 * output. ExecSelfIsolated replaces the current process. BringLoopbackUp is for use inside, where
 * a new network namespace starts with its loopback down.
 */
#include "Isolation.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUnshare[] = {"unshare", "--pid", "--fork", "--mount-proc", "--net", "--"};

}  // namespace

std::string SelfPath() {
    char path[4096];
    // readlink does not terminate its result, so one byte is held back for the terminator. A
    // failure or an empty result gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

bool IsIsolated() {
    const char* v = std::getenv("TAVISTO_ISOLATED");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

int RunSelfIsolated(const std::vector<std::string>& args, std::string* output) {
    std::string command = "TAVISTO_ISOLATED=1";
    for (const char* part : kUnshare) command += std::string(" ") + part;
    command += " " + ShellQuote(SelfPath());
    for (const std::string& a : args) command += " " + ShellQuote(a);
    // The leading assignment sets TAVISTO_ISOLATED only for the started command, and 2>&1 merges
    // standard error into the captured output.
    command += " 2>&1";
    return RunShell(command, output);
}

void ExecSelfIsolated(int argc, char** argv) {
    const std::string self = SelfPath();
    std::vector<char*> args;
    for (const char* part : kUnshare) args.push_back(const_cast<char*>(part));
    args.push_back(const_cast<char*>(self.c_str()));
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    setenv("TAVISTO_ISOLATED", "1", 1);
    // execvp returns only on failure, so reaching the message means unshare could not be started.
    execvp("unshare", args.data());
    std::fprintf(stderr, "cannot run unshare: %s\n", std::strerror(errno));
}

bool BringLoopbackUp(std::string& why) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (!ok) why = std::string("cannot bring lo up: ") + std::strerror(errno);
    close(fd);
    return ok;
}
