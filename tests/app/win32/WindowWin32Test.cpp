// What only the Windows build can show: the real boxes of the system (the closing question
// centred and titled "Information", the error box that lets the program go on, the folder
// chooser's title) and the window's title bar. Each box is answered by a timer of the message
// loop the box itself runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

// A key pressed while the window is in front: the message goes to the control that has the
// keyboard, through the message loop (which hands Tab to the system's dialog navigation).
void PressKey(HWND window, WPARAM key) {
    HWND target = GetFocus() != nullptr ? GetFocus() : window;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    TApplication::ProcessMessages();
}

// Tab, Space, Enter and the arrows work the window without a mouse: Tab goes round the controls
// that can be used now (the company grid, "Esci"; not the disabled "Avanti", not the hidden
// pages), Space and Enter press the button, the arrows and Home/End select rows of the grid, a
// click selects the row under it, and a button disabled while it has the keyboard hands it on.
TEST_F(WizardWindowWin32, TheKeyboardWorksTheButtonsAndTheGrid) {
    TfrmAutoUpdate frm;
    frm.TabMem.Close();
    frm.TabMem.Open();
    for (const char* name : {"Prima", "Seconda", "Terza"}) {
        frm.TabMem.Append();
        frm.TabMemDTNAME->SetAsString(name);
        frm.TabMemDTVID->SetAsString("100");
        frm.TabMem.Post();
    }
    int pressed = 0;
    frm.btnEsci->OnClick = [&](TObject*) { ++pressed; };
    frm.Show();
    HWND wnd = Win32Window(&frm);
    SetForegroundWindow(wnd);
    SetFocus(wnd);
    TApplication::ProcessMessages();
    ASSERT_FALSE(frm.btnAvanti->Enabled());

    std::vector<HWND> round;
    for (int i = 0; i < 6; ++i) {
        PressKey(wnd, VK_TAB);
        round.push_back(GetFocus());
    }
    const HWND grid = Win32Window(frm.Grid), esci = Win32Window(frm.btnEsci);
    EXPECT_NE(std::find(round.begin(), round.end(), grid), round.end());
    EXPECT_NE(std::find(round.begin(), round.end(), esci), round.end());
    for (HWND w : round) {
        EXPECT_TRUE(w == grid || w == esci) << "Tab reached a control that cannot be used now";
    }

    SetFocus(esci);
    PressKey(wnd, VK_SPACE);
    EXPECT_EQ(pressed, 1);
    PressKey(wnd, VK_RETURN);
    EXPECT_EQ(pressed, 2);

    SetFocus(grid);
    EXPECT_EQ(frm.Grid->SelectedRow(), -1);
    struct Step {
        WPARAM key;
        int row;
    } steps[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 2}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_HOME, 0}, {VK_UP, 0}};
    for (const Step& step : steps) {
        PressKey(wnd, step.key);
        EXPECT_EQ(frm.Grid->SelectedRow(), step.row) << "after key " << step.key;
    }
    // The selected row in the system's selection colour while the grid has the keyboard.
    const TRect cell = frm.Grid->CellRect(0, 1);
    const TColor highlight = FromColorRef(GetSysColor(COLOR_HIGHLIGHT));
    const TColor shown = frm.Grid->Snapshot().Pixel(cell.Left + 2, cell.Top + 2);
    EXPECT_TRUE(shown.R == highlight.R && shown.G == highlight.G && shown.B == highlight.B);

    // Cell rectangles lie below the title row, which is one row high.
    const TRect third = frm.Grid->CellRect(2, 0);
    const int titleHeight = frm.Grid->CellRect(1, 0).Top - frm.Grid->CellRect(0, 0).Top;
    const LPARAM at = MAKELPARAM(third.Left + 5, titleHeight + third.Top + 5);
    SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(grid, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(frm.Grid->SelectedRow(), 2);

    // New rows clear the selection.
    frm.TabMem.Close();
    EXPECT_EQ(frm.Grid->SelectedRow(), -1);

    SetFocus(esci);
    frm.btnEsci->SetEnabled(false);
    EXPECT_NE(GetFocus(), esci);
    EXPECT_NE(GetFocus(), nullptr);
}

}  // namespace
