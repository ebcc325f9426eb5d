// Entry of TavistoUpdater: the application, its title, then the wizard (Program.h); or, with
// arguments of ours ("--unattended", "--plan", "--help"), the update without a window, which
// starts nothing of the window layer and so needs no display.
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/UnattendedOptions.h"
#include "app/UnattendedRun.h"
#include "app/uFrmUpdate.h"
#include "platform/Console.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (WantsCommandLineMode(args)) {
        UseStarterConsole();
        return UnattendedMain(args);
    }
    TApplication::Initialize(argc, argv);
    InstallHostDialogs();
    TApplication::SetTitle(ApplicationTitle);
    return RunWizardProgram();
}
