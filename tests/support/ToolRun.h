#pragma once
// Running our command-line tools from a test: where they are, how an argument is quoted for the
// system's command-line rules, and their standard output and exit status (standard error is
// dropped). On Windows the program starts through CreateProcessW, so no shell stands between.
#include <string>

struct TToolRun {
    std::string Output;
    int Status = -1;  // exit status; -1 when the program could not run or did not end normally
};

// <build>/tools/<name> (".exe" added on Windows), found from the running test program's folder
// <build>/tests.
std::string ToolPath(const std::string& name);

// One argument quoted for the command line (sh quoting on Linux, the Windows rules there).
std::string QuoteArg(const std::string& argument);

// Runs the command line and waits for its end.
TToolRun RunCommandLine(const std::string& commandLine);
