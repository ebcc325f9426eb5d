#include "ui/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "base/Exception.h"
#include "ui/FrameLimiter.h"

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

std::string GTitle;
bool GTerminated = false;
TApplication::TExceptionSink GSink;
// Qt keeps references to argc and argv for the application's life.
int GDefaultArgc = 1;
char GDefaultArg0[] = "TavistoUpdater";
char* GDefaultArgv[] = {GDefaultArg0, nullptr};

}  // namespace

void TApplication::Initialize(int& argc, char** argv) {
    if (QCoreApplication::instance() != nullptr) return;
    new TQtApplication(argc, argv);

    // The window's close box ends the program only through Run's loop; dialogs closing must not.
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

// The title is kept for the error box only: made Qt's display name, it would be appended to the
// caption of every window the platform shows ("TAVISTO Web-Update — TAVISTO - Application Update").
void TApplication::SetTitle(const std::string& title) { GTitle = title; }

std::string TApplication::Title() { return GTitle; }

int TApplication::Run() {
    if (GTerminated) return 0;
    return QApplication::exec();
}

void TApplication::Terminate() {
    GTerminated = true;
    QCoreApplication::exit(0);
}

bool TApplication::Terminated() { return GTerminated; }

void TApplication::ClearTerminated() { GTerminated = false; }

void TApplication::ProcessMessages() {
    if (Initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::PaintPending() {
    if (!Initialized()) return;
    ProcessMessages();
    TFrameLimiter::PaintAllPending();
}

std::string TApplication::CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

void TApplication::HandleException() { ShowException(CurrentExceptionMessage()); }

void TApplication::ShowException(const std::string& message) {
    if (GSink) {
        GSink(message);
        return;
    }
    if (!Initialized()) return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(GTitle), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.exec();
}

void TApplication::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleException();
    }
}

void TApplication::SetExceptionSink(TExceptionSink sink) { GSink = std::move(sink); }
