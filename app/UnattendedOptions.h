#pragma once
// The command line of TavistoUpdater. Without arguments the program opens the wizard. Arguments
// that begin with "--" (and "-h") are ours and select the command-line mode; the window layer's
// own options keep their single dash ("-platform offscreen") and go to the wizard as before.
//
//   --unattended          run the whole update without a window
//   --plan                what a run would do, changing nothing (implies --unattended)
//   --report FILE         write the JSON report to FILE (also on failure)
//   --parallel N          update up to N companies at once (1..64, default 1)
//   --help, -h            the usage text
//
// "--report=FILE" and "--parallel=N" are accepted too.
#include <string>
#include <vector>

#include "base/Exception.h"

// A command line that cannot be run; the message says why.
TAV_DECLARE_EXCEPTION(EUsageError, Exception);

struct TUnattendedOptions {
    bool Unattended = false;
    bool Plan = false;
    bool Help = false;
    std::string ReportFile;  // empty: no report
    int Parallel = 1;
};

inline constexpr int kMaxParallel = 64;

// True when the arguments (without the program name) ask for the command-line mode.
bool WantsCommandLineMode(const std::vector<std::string>& args);

// Parses the arguments (without the program name). Raises EUsageError for an unknown option, a
// missing or bad value, or options without --unattended / --plan.
TUnattendedOptions ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();
