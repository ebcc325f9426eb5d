// What only the Windows build can show: the real boxes of the system (the closing question
// centred and titled "Information", the error box that lets the program go on, the folder
// chooser's title) and the window's title bar. Each box is answered by a timer of the message
// loop the box itself runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/WindowFixture.h"
#include "app/uFrmUpdate.h"
#include "platform/win32/Wide.h"
#include "base/Exception.h"
#include "ui/Timer.h"
#include "ui/win32/Win32Control.h"

namespace {

struct TShownBox {
    bool Found = false;
    RECT Frame{};
    std::string Text;
};

class WizardWindowWin32 : public WizardWindow {};

// Polls for the box (it appears once the call below runs its own loop), then answers it.
void AnswerWhenShown(const std::wstring& title, WPARAM answer, TShownBox& seen, int attempts = 100) {
    static TSingleShotTimer* timer = nullptr;
    static std::function<void()> poll;
    static int left = 0;
    left = attempts;
    poll = [title, answer, &seen] {
        HWND box = FindWindowW(nullptr, title.c_str());
        if (box == nullptr || !IsWindowVisible(box)) {
            if (--left > 0) timer->Start(100);
            return;
        }
        seen.Found = true;
        GetWindowRect(box, &seen.Frame);
        PostMessageW(box, WM_COMMAND, answer, 0);
    };
    delete timer;
    timer = new TSingleShotTimer([] { poll(); });
    timer->Start(100);
}

TEST_F(WizardWindowWin32, ClosingQuestionIsTheSystemsBoxCentredOnTheScreen) {
    SetOkCancelResponder(nullptr);
    TShownBox seen;
    AnswerWhenShown(L"Information", IDCANCEL, seen);
    EXPECT_EQ(AskOkCancel(txt::CloseQuestion), idCancel);
    ASSERT_TRUE(seen.Found) << "no box titled Information was shown";
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The system centres a box without owner; a pixel either way for odd sizes.
    EXPECT_LE(std::abs((seen.Frame.left + seen.Frame.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((seen.Frame.top + seen.Frame.bottom) - (work.top + work.bottom)), 2);

    TShownBox ok;
    AnswerWhenShown(L"Information", IDOK, ok);
    EXPECT_EQ(AskOkCancel(txt::CloseQuestion), idOK);
    EXPECT_TRUE(ok.Found);
}

// An exception escaping an event handler is shown in the standard error box, titled with the
// application title, and the program goes on.
TEST_F(WizardWindowWin32, EscapedExceptionIsShownAndTheProgramGoesOn) {
    TApplication::SetExceptionSink(nullptr);
    TApplication::SetTitle(ApplicationTitle);
    TfrmAutoUpdate frm;
    frm.btnEsci->OnClick = [](TObject*) { throw Exception("Impossibile aprire il file"); };
    TShownBox seen;
    AnswerWhenShown(L"TAVISTO - Application Update", IDOK, seen);
    frm.btnEsci->Click();
    EXPECT_TRUE(seen.Found);
    // Still usable afterwards.
    frm.AddLog("dopo");
    EXPECT_EQ(frm.ListLog->Line(0), ">> dopo");
}

TEST_F(WizardWindowWin32, TitleBarHasOnlyTheCloseBox) {
    TfrmAutoUpdate frm;
    frm.Show();
    TApplication::ProcessMessages();
    HWND wnd = Win32Window(&frm);
    wchar_t title[256] = {};
    GetWindowTextW(wnd, title, 256);
    EXPECT_EQ(Narrow(title), "TAVISTO Web-Update");
    const LONG style = GetWindowLongW(wnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    RECT client{};
    GetClientRect(wnd, &client);
    EXPECT_EQ(client.right, 494 + 2 * 5);
    EXPECT_EQ(client.bottom, 351 + 2 * 5);
}

TEST_F(WizardWindowWin32, FolderChooserIsTitledAndCancelLeavesThePath) {
    TfrmAutoUpdate frm;
    const std::string before = InstallRoot;
    TShownBox seen;
    AnswerWhenShown(L"Scegli Directory...", IDCANCEL, seen, 300);
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_TRUE(seen.Found) << "no folder chooser titled Scegli Directory...";
    EXPECT_EQ(InstallRoot, before);
}

}  // namespace
