/*
 * Gives the wizard's tests three things: a fixture base that records the application's OK/Cancel
 * questions and reported exceptions, pixel classifiers that read a grid cell's icon or badge from
 * a screenshot, and a loopback URL whose connections are refused. HookDialogs installs lambdas
 * that capture the fixture's this. TearDown clears the sink and both responders, so none of them
 * outlives the fixture.
 */
#include "WizardTestKit.h"

#include "platform/Socket.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

namespace {

bool IsYellow(TColor c) { return c.R > 200 && c.G > 150 && c.B < 100; }
bool IsGreen(TColor c) { return c.G > 100 && c.R < 100 && c.B < 100; }

}  // namespace

void TWizardTest::HookDialogs() {
    TApplication::EnsureInitialized();
    InstallHostDialogs();
    TApplication::ClearTerminated();
    TApplication::SetExceptionSink([this](const std::string& m) { Errors.push_back(m); });
    // Every question gets the current Answer, so a test that changes Answer partway through
    // changes only the later replies.
    SetOkCancelResponder([this](const std::string& text) {
        Questions.push_back(text);
        return Answer;
    });
}

void TWizardTest::TearDown() {
    TApplication::SetExceptionSink(nullptr);
    SetOkCancelResponder(nullptr);
    SetFolderResponder(nullptr);
    TApplication::ClearTerminated();
}

TCellMark IconIn(const TSnapshot& shot, const TRect& cell) {
    int yellow = 0, green = 0, red = 0, orange = 0, slate = 0;
    // Scans at most a 16 by 16 square from the cell's top-left corner, clipped at the snapshot's
    // right and bottom edges. A cell partly off-screen just counts fewer pixels.
    for (int y = cell.Top; y < cell.Top + 16 && y < shot.Height; ++y)
        for (int x = cell.Left; x < cell.Left + 16 && x < shot.Width; ++x) {
            const TColor c = shot.Pixel(x, y);
            yellow += IsYellow(c) ? 1 : 0;
            green += IsGreen(c) ? 1 : 0;
            red += (c.R > 180 && c.G < 70 && c.B < 70) ? 1 : 0;
            orange += (c.R > 200 && c.G > 80 && c.G < 140 && c.B < 50) ? 1 : 0;
            slate += (c.B > 140 && c.R < 120 && c.B > c.R + 50) ? 1 : 0;
        }
    // When several colours pass, the order of these checks decides. Yellow and green need more
    // than 10 pixels, orange and red more than 30. A pixel of 230,120,20 counts as orange only: G
    // 120 fails yellow's G > 150 and red's G < 70.
    if (yellow > 10) return TCellMark::Alert;
    if (orange > 30) return TCellMark::Errors;
    if (red > 30) return TCellMark::Fail;
    if (green > 10) return TCellMark::Check;
    if (slate > 10) return TCellMark::Same;
    return TCellMark::None;
}

TCellMark BadgeIn(const TSnapshot& shot, const TRect& cell) {
    // Inside the badge's fill, left of where its text begins.
    const TColor c = shot.Pixel(cell.Right - 26 + 2, cell.Top + 2 + 6);
    // A single sampled pixel decides the badge, so a cell without a badge reads None unless that
    // pixel happens to match.
    if (c.R > 200 && c.G < 60 && c.B < 60) return TCellMark::RedBadge;
    if (c.R < 40 && c.G < 40 && c.B > 100 && c.B < 160) return TCellMark::NavyBadge;
    return TCellMark::None;
}

std::string RefusingURL() {
    // A port the system just gave out and took back: nobody listens on it.
    const TSocketHandle s = SocketOpen(TSocketFamily::IPv4);
    // Port 0 lets the system pick a free port. Closing the socket without listening leaves that
    // port with no listener.
    SocketBind(s, TSocketFamily::IPv4, "127.0.0.1", 0);
    const int port = SocketLocalPort(s);
    SocketClose(s);
    return "http://127.0.0.1:" + std::to_string(port) + "/tvupdate/";
}
