// The application object on Windows: the common controls, the message loop, and the error box.
#include <windows.h>
#include <commctrl.h>

#include "ui/Application.h"
#include "ui/FrameLimiter.h"
#include "ui/Toolkit.h"
#include "ui/win32/Win32Control.h"

namespace {
bool GInitialized = false;
bool GQuit = false;

// Tab and Shift+Tab move between the controls that take the keyboard, as in the system's own
// dialogs; the key goes to the focused control otherwise. Only keys are offered to the dialog
// manager: every other message takes the short way.
bool DialogKey(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || msg.hwnd == nullptr) return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    return root != nullptr && IsDialogMessageW(root, &msg);
}
}  // namespace

void TApplication::Initialize(int&, char**) {
    if (GInitialized) return;
    GInitialized = true;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    Win32WindowClass();
}

void TApplication::EnsureInitialized() {
    int argc = 0;
    Initialize(argc, nullptr);
}

bool TApplication::Initialized() { return GInitialized; }

int TApplication::Run() {
    if (Terminated()) return 0;
    GQuit = false;
    MSG msg;
    while (!GQuit) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) break;
        if (DialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

void TApplication::QuitLoop() {
    GQuit = true;
    PostQuitMessage(0);
}

void TApplication::ProcessMessages() {
    if (!GInitialized) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The loop that is to end is Run's: the message goes back for it.
            GQuit = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (DialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::PaintPending() {
    if (!GInitialized) return;
    ProcessMessages();
    TFrameLimiter::PaintAllPending();
}

void ToolkitShowError(const std::string& title, const std::string& message) {
    MessageBoxW(GetActiveWindow(), Widen(message).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
