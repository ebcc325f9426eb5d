// Entry of TavistoUpdater: the application, its title, the wizard window, the message loop.
#include "app/uFrmUpdate.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
    TApplication::Initialize(argc, argv);
    InstallHostDialogs();
    TApplication::SetTitle(ApplicationTitle);
    // Creating the window runs phase 1 before the window is first shown; closing it ends the
    // message loop, and the window is destroyed (closing the connection) on the way out.
    TfrmAutoUpdate window;
    window.Show();
    return TApplication::Run();
}
