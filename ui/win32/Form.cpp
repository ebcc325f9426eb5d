/*
 * Builds a top-level window whose usable area has a given size, with a border of borderWidth on
 * every side, and hides it rather than destroying it when it is closed. TFormImpl handles WM_CLOSE
 * by hiding the window and ending the application's message loop, and passes every other message
 * to the base handler. The constructor attaches the implementation and then grows the window so
 * that its client area holds both the wanted size and the borders. ClientRect hands back the inner
 * area. Close sends WM_CLOSE, so it takes the same path as the user's close box.
 */
#include "ui/Form.h"

#include "ui/Application.h"
#include "ui/win32/Win32Control.h"

namespace {

// No WS_THICKFRAME and no minimize or maximize box, so FixedSize reports true for forms built with
// this style.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

class TFormImpl : public TControlImpl {
public:
    TFormImpl(TControl* owner, const std::wstring& caption) : TControlImpl(owner, nullptr, kFormStyle, WS_EX_CONTROLPARENT, caption.c_str()) {}
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_CLOSE) {
            // Closing hides the window and ends the message loop; the window itself lives as
            // long as its object.
            ShowWindow(Wnd, SW_HIDE);
            TApplication::QuitLoop();
            return 0;
        }
        return TControlImpl::Handle(msg, wp, lp);
    }
};

}  // namespace

TForm::TForm(const std::string& name, const std::string& caption, int clientWidth, int clientHeight, int borderWidth)
    : TWinControl(nullptr, name), FBorderWidth(borderWidth) {
    Attach<TFormImpl>(this, Widen(caption));
    // The frame around a client area of the window's size: no sizing border, only the close box.
    RECT r{0, 0, clientWidth + 2 * borderWidth, clientHeight + 2 * borderWidth};
    // Turns the wanted client rectangle into the outer frame size for this style with no menu;
    // only its width and height are used afterwards.
    AdjustWindowRectEx(&r, kFormStyle, FALSE, 0);
    SetWindowPos(Impl()->Wnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

TForm::~TForm() = default;

std::string TForm::Caption() const {
    wchar_t text[512] = {};
    // Captions longer than 511 characters come back cut short.
    GetWindowTextW(Impl()->Wnd, text, 512);
    return Narrow(text);
}

TRect TForm::ClientRect() const {
    RECT r;
    GetClientRect(Impl()->Wnd, &r);
    // For example, a form made with clientWidth 300, clientHeight 200 and border 8 has a 316x216
    // client area, so 8, 8, 300 and 200 are passed to Bounds.
    return Bounds(FBorderWidth, FBorderWidth, r.right - 2 * FBorderWidth, r.bottom - 2 * FBorderWidth);
}

void TForm::SetFontSpec(const TFontSpec& fontSpec) { Impl()->SetFontSpec(fontSpec); }

void TForm::CenterOnScreen() {
    RECT work{}, frame{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(Impl()->Wnd, &frame);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // Centres the frame in the work area, which leaves out space the shell reserves, such as the
    // taskbar.
    SetWindowPos(Impl()->Wnd, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Show() {
    ShowWindow(Impl()->Wnd, SW_SHOW);
    UpdateWindow(Impl()->Wnd);
}

void TForm::Close() { SendMessageW(Impl()->Wnd, WM_CLOSE, 0, 0); }

bool TForm::FixedSize() const {
    const LONG style = GetWindowLongW(Impl()->Wnd, GWL_STYLE);
    return (style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0;
}
