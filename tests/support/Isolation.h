#pragma once
// Runs of a test or benchmark that must not see or touch anything else on the machine: the
// wizard connects to the fixed port 3306, and it stops and kills the product's processes by
// name, wherever they run. Such a run re-executes its own program under
//   unshare --pid --fork --mount-proc --net
// so that it has a process table of its own (a fresh /proc shows only its processes) and a
// network with only the loopback interface.
#include <string>
#include <vector>

#include "Shell.h"

// The file of the running program (empty when unreadable).
std::string SelfPath();

// True inside such a run (the environment variable TAVISTO_ISOLATED is "1").
bool IsIsolated();

// Runs this program again, isolated, with the given arguments; waits for it. Returns its exit
// status (-1 when it could not run) and its standard output and error in *output.
int RunSelfIsolated(const std::vector<std::string>& args, std::string* output);

// Replaces this process by the same program, isolated, with the same arguments (for programs
// run by hand, which then show their output as usual). Returns only on failure.
void ExecSelfIsolated(int argc, char** argv);

// Inside an isolated run: brings the loopback interface up.
bool BringLoopbackUp(std::string& why);
