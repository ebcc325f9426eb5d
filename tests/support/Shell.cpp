/*
 * Runs a command through popen, reading all its standard output before pclose waits for it;
 * ShellQuote wraps text in single quotes for /bin/sh.
 */
#include "Shell.h"

#include <sys/wait.h>

#include <cstdio>

int RunShell(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = pclose(p);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen).
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
