// Entry of TavistoUpdater: the application, its title, the wizard window, the message loop.
#include <QPointer>

#include "app/uFrmUpdate.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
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
