#pragma once
// Where the program's text goes when it runs without its window (--help, --plan, --unattended).
//
// On Windows the program is a GUI-subsystem executable, so that the wizard opens no console
// window beside itself. Started from a command prompt without redirection it then has no
// standard output at all, and the help, the progress lines and the errors would go nowhere.
// Started by a scheduler, a deployment tool or a shell that redirects, it has the handles it was
// given, and those stay.
//
// Connects standard output and standard error that lead nowhere to the console of the process
// that started the program, when that process has one; true when it did. Nothing to do on Linux,
// where a program always has the descriptors its parent gave it.
bool UseStarterConsole();
