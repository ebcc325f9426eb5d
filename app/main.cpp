// Entry of TavistoUpdater: the application, its title, then the wizard (Program.h).
#include "app/Program.h"
#include "app/uFrmUpdate.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
    TApplication::Initialize(argc, argv);
    InstallHostDialogs();
    TApplication::SetTitle(ApplicationTitle);
    return RunWizardProgram();
}
