// The application object on Qt: one QApplication, its event loop, and notify() as the catch-all
// for exceptions escaping an event handler.
#include "ui/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "ui/FrameLimiter.h"
#include "ui/Toolkit.h"

namespace {

// Exceptions thrown by a slot or an event handler travel up into notify(); Qt itself must not
// see them, so they stop here and are shown like any other escaped exception.
class TQtApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            TApplication::HandleException();
            return false;
        }
    }
};

// Qt keeps references to argc and argv for the application's life.
int GDefaultArgc = 1;
char GDefaultArg0[] = "TavistoUpdater";
char* GDefaultArgv[] = {GDefaultArg0, nullptr};

}  // namespace

void TApplication::Initialize(int& argc, char** argv) {
    if (QCoreApplication::instance() != nullptr) return;
    new TQtApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
}

void TApplication::EnsureInitialized() {
    // Tests and benchmarks without a display draw off screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Initialize(GDefaultArgc, GDefaultArgv);
}

bool TApplication::Initialized() { return QCoreApplication::instance() != nullptr; }

int TApplication::Run() {
    if (Terminated()) return 0;
    return QApplication::exec();
}

void TApplication::QuitLoop() { QCoreApplication::exit(0); }

void TApplication::ProcessMessages() {
    if (Initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::PaintPending() {
    if (!Initialized()) return;
    ProcessMessages();
    TFrameLimiter::PaintAllPending();
}

void ToolkitShowError(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.exec();
}
