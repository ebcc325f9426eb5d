// Entry of TavistoUpdater: the application, its title, the wizard window, the message loop.
#include "app/uFrmUpdate.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
    TApplication::Initialize(argc, argv);
    InstallHostDialogs();
    TApplication::SetTitle(ApplicationTitle);
    // Creating the window runs phase 1 before the window is first shown.
    auto* window = new TfrmAutoUpdate();
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (TApplication::Terminated()) {
        delete window;
        return 0;
    }
    window->show();
    return TApplication::Run();
}
