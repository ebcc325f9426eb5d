// The modal boxes on Windows: the system's message box and the shell's folder chooser.
#include "ui/Dialogs.h"

#include <windows.h>
#include <shlobj.h>

#include "base/Exception.h"
#include "base/ApplicationException.h"
#include "ui/Application.h"
#include "ui/win32/Win32Control.h"

namespace {
TOkCancelResponder GOkCancel;
TFolderResponder GFolder;

// The chooser's window takes the title too (the shell shows it above the tree only).
int CALLBACK ChooserEvent(HWND wnd, UINT msg, LPARAM, LPARAM data) {
    // BFFM_INITIALIZED arrives once the chooser's window exists. Here data is the lParam from
    // BROWSEINFOW, the wide title set in SelectFolder.
    if (msg == BFFM_INITIALIZED) SetWindowTextW(wnd, reinterpret_cast<const wchar_t*>(data));
    return 0;
}
}  // namespace

// An empty function brings the native dialog back.
void SetOkCancelResponder(TOkCancelResponder responder) { GOkCancel = std::move(responder); }
void SetFolderResponder(TFolderResponder responder) { GFolder = std::move(responder); }

int MessageBoxOkCancel(const std::string& text) {
    // Any answer from the responder other than idOK counts as cancel, so callers see only those
    // two values.
    if (GOkCancel) return GOkCancel(text) == idOK ? idOK : idCancel;
    TApplication::EnsureInitialized();
    // Without an owner window the system centres the box on the screen.
    const int answer = MessageBoxW(nullptr, Widen(text).c_str(), L"Information",
                                   MB_OKCANCEL | MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND);
    // Anything other than IDOK, including 0 from a failed call, maps to idCancel.
    return answer == IDOK ? idOK : idCancel;
}

std::string SelectFolder(const std::string& title) {
    if (GFolder) return GFolder(title);
    TApplication::EnsureInitialized();
    // BIF_NEWDIALOGSTYLE needs COM initialised as a single-threaded apartment on this thread; the
    // result is ignored.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring wideTitle = Widen(title);
    BROWSEINFOW info{};
    // The active window, if there is one, owns the chooser.
    info.hwndOwner = GetActiveWindow();
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = ChooserEvent;
    // Points into wideTitle, which lives until this function returns, so the callback can still
    // read it.
    info.lParam = reinterpret_cast<LPARAM>(wideTitle.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // Cancelling and failing both return an empty string.
    if (chosen == nullptr) return {};
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(chosen, path) != FALSE;
    // The ID list goes back to the COM allocator whether or not the conversion worked.
    CoTaskMemFree(chosen);
    return ok ? Narrow(path) : std::string();
}

void InstallHostDialogs() {
    AskOkCancelHook = [](const std::string& message) { return MessageBoxOkCancel(message); };
    // The unsigned argument is ignored.
    BrowseForFolderHook = [](const std::string& title, unsigned) { return SelectFolder(title); };
    SetApplicationExceptionHandler([](const std::exception& e) {
        TApplication::ShowException(ExceptionMessage(e));
    });
}
