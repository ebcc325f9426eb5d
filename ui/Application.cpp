// The toolkit-free half of the application object: the title, the terminate flag, and the
// global exception handler. The message loop itself is the toolkit's (ui/qt, ui/win32).
#include "ui/Application.h"

#include "base/Exception.h"
#include "ui/Toolkit.h"

namespace {
std::string GTitle;
bool GTerminated = false;
TApplication::TExceptionSink GSink;
}  // namespace

// The title is kept for the error box only: made the toolkit's display name, it would be
// appended to the caption of every window the platform shows.
void TApplication::SetTitle(const std::string& title) { GTitle = title; }

std::string TApplication::Title() { return GTitle; }

bool TApplication::Terminated() { return GTerminated; }

void TApplication::ClearTerminated() { GTerminated = false; }

void TApplication::Terminate() {
    GTerminated = true;
    TApplication::QuitLoop();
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
    ToolkitShowError(GTitle, message);
}

void TApplication::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleException();
    }
}

void TApplication::SetExceptionSink(TExceptionSink sink) { GSink = std::move(sink); }
