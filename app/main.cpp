// Entry of TavistoUpdater: the application, its title, the wizard window, the message loop; or,
// with arguments of ours ("--unattended", "--plan", "--help"), the update without a window, which
// starts nothing of the window layer and so needs no display.
#include <QPointer>
#include <string>
#include <vector>

#include "app/UnattendedOptions.h"
#include "app/UnattendedRun.h"
#include "app/uFrmUpdate.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (WantsCommandLineMode(args)) return UnattendedMain(args);
    TApplication::Initialize(argc, argv);
    InstallHostDialogs();
    TApplication::SetTitle(ApplicationTitle);
    // Creating the window runs phase 1 before the window is first shown.
    QPointer<TfrmAutoUpdate> window = new TfrmAutoUpdate();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const int code = TApplication::Run();
    // Closing the window destroyed it; ending through the closing question leaves it to us.
    delete window.data();
    return code;
}
