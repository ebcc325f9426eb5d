#pragma once
// The program's run after the application is initialised: one update at a time on a machine
// (a second wizard says so and ends), then the wizard window and the message loop.

// Returns the program's exit code: 1 when another update runs (or the check cannot be made).
int RunWizardProgram();
