#pragma once
// Running a command line from a test: through /bin/sh, with its standard output captured.
#include <string>

// Runs command through /bin/sh; returns its exit status (-1 when it could not run or was killed)
// and, when out is given, its standard output.
int RunShell(const std::string& command, std::string* out = nullptr);

// The text quoted for /bin/sh, as one word.
std::string ShellQuote(const std::string& text);
