/*
 * Starts a private Xvfb server with an openbox window manager on it and reruns the current test on
 * that display. TManagedDisplay owns both child processes and, when destroyed, stops the manager
 * before the server. RunUnderWindowManager starts one, runs this program again filtered to the
 * current test with TAVISTO_UNDER_WM=1, and reports a failing child with its output. The xprop
 * helpers read window properties from that display.
 */
#include "ManagedDisplay.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Isolation.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The extra variables are placed first, ahead of the inherited ones, in the environment handed
    // to the child.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Quiet: their output says nothing a test could use.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string Xprop(const std::string& args) {
    std::string out;
    RunShell("xprop " + args + " 2>/dev/null", &out);
    return out;
}

}  // namespace

TManagedDisplay::~TManagedDisplay() {
    Stop(FManager);
    Stop(FServer);
}

bool TManagedDisplay::Start(std::string& why) {
    // Xvfb writes the number of the display it chose to the descriptor named by -displayfd.
    int fds[2];
    if (pipe(fds) != 0) {
        why = "pipe failed";
        return false;
    }
    FServer = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                    {});
    // Closing this process's copy of the write end lets the read loop reach end of file once no
    // other holder remains, instead of waiting on a descriptor this process itself keeps open.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (FServer < 0 || number.empty()) {
        why = "Xvfb did not start (package xvfb)";
        return false;
    }
    FName = ":" + number;
    FManager = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + FName});
    if (FManager < 0) {
        why = "openbox did not start (package openbox)";
        return false;
    }
    // A manager announces itself through _NET_SUPPORTING_WM_CHECK on the root window.
    for (int i = 0; i < 400; ++i) {
        // Polls up to 400 times every 25 ms, about 10 seconds. A nonzero waitpid with WNOHANG
        // means openbox has already ended or cannot be waited for, so polling stops early.
        if (Xprop("-display " + FName + " -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
            return true;
        if (waitpid(FManager, nullptr, WNOHANG) != 0) break;
        usleep(25 * 1000);
    }
    why = "openbox does not manage " + FName + " (is xprop of package x11-utils installed?)";
    return false;
}

bool IsUnderWindowManager() {
    const char* v = std::getenv("TAVISTO_UNDER_WM");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

bool RunUnderWindowManager() {
    // Returns false inside the rerun, where the caller goes on with the test itself. Every other
    // path returns true, after reporting any failure.
    if (IsUnderWindowManager()) return false;
    TManagedDisplay display;
    std::string why;
    if (!display.Start(why)) {
        ADD_FAILURE() << why;
        return true;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = SelfPath();
    // QT_QPA_PLATFORM=xcb makes Qt use the X11 display named by DISPLAY, and the filter reruns
    // only the current test.
    const std::string command = "TAVISTO_UNDER_WM=1 QT_QPA_PLATFORM=xcb DISPLAY=" + display.Name() + " " +
                                ShellQuote(self) + " " +
                                ShellQuote(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()) +
                                " 2>&1";
    std::string output;
    const int status = RunShell(command, &output);
    if (status != 0) ADD_FAILURE() << "the run on " << display.Name() << " with openbox failed:\n" << output;
    return true;
}

std::string WindowNetName(unsigned long window) {
    // xprop prints: _NET_WM_NAME(UTF8_STRING) = "text" (quotes and backslashes escaped).
    const std::string out = Xprop("-id " + std::to_string(window) + " _NET_WM_NAME");
    const std::size_t open = out.find('"');
    const std::size_t close = out.rfind('"');
    // Without a pair of quotes the name is empty. The text is taken between the first and last
    // quote, so quotes inside it survive.
    if (open == std::string::npos || close == open) return {};
    std::string name;
    for (std::size_t i = open + 1; i < close; ++i) {
        // A backslash is dropped and the character after it is kept as it is, which undoes xprop's
        // escaping.
        if (out[i] == '\\' && i + 1 < close) ++i;
        name += out[i];
    }
    return name;
}

bool IsWindowManaged(unsigned long window) {
    return Xprop("-id " + std::to_string(window) + " WM_STATE").find("window state:") != std::string::npos;
}
