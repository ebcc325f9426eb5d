#pragma once
// The update without a window: `TavistoUpdater --unattended` (and `--plan`). The same steps as
// the wizard's phases (UpdateSteps.h), with progress lines on standard output instead of pages,
// the run log kept in memory and saved as the same .uplog, the closing question answered by
// itself, and a JSON report (RunReport.h). No display is needed: nothing of the window layer is
// started.
#include <cstdio>

#include "app/UnattendedOptions.h"

// Runs what the options ask for; returns the exit status (RunReport.h, TExitCode).
int RunUnattended(const TUnattendedOptions& options, std::FILE* out, std::FILE* err);

// The entry of the command-line mode: parses args (without the program name), prints the usage
// or the command-line error, runs. Returns the exit status.
int UnattendedMain(const std::vector<std::string>& args);
