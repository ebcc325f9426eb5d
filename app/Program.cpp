#include "app/Program.h"

#include "app/uFrmUpdate.h"
#include "host/CorvanExtra.h"
#include "platform/InstanceLock.h"
#include "ui/Application.h"

int RunWizardProgram() {
    // Two runs would stop each other's services and copy over each other's files. The lock is
    // held until the program ends (a crash lets it go as well).
    TInstanceLock lock(InstanceLockName());
    switch (lock.TryAcquire()) {
        case TInstanceLock::TResult::Acquired:
            break;
        case TInstanceLock::TResult::Held:
            AskOkCancel(txt::AlreadyRunning);
            return 1;
        case TInstanceLock::TResult::Failed:
            AskOkCancel(txt::InstanceLockFailedPrefix + lock.Error());
            return 1;
    }
    // Creating the window runs phase 1 before the window is first shown; closing it ends the
    // message loop, and the window is destroyed (closing the connection) on the way out.
    TfrmAutoUpdate window;
    window.Show();
    return TApplication::Run();
}
