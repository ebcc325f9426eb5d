/*
 * Implements the simple controls on Windows, each as a TControlImpl subclass that paints into the
 * buffered DC the base WM_PAINT prepares. Each public control class creates its impl in its
 * constructor, inside the parent's client window. Controls that draw text copy the parent's font
 * spec, and most constructors then place the window. Setters store the value in the impl or the
 * control and invalidate, so the next paint uses it. The image, flat button and progress bar impls
 * keep a pointer back to their control and read its state when painting or clicking.
 */
#include <windowsx.h>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/win32/Win32Control.h"

namespace {

class TLabelImpl : public TControlImpl {
public:
    // AutoSize is fixed at construction; TLabel passes true when the width or height it is given
    // is negative.
    TLabelImpl(TControl* owner, HWND parent, bool autoSize) : TControlImpl(owner, parent, 0), AutoSize(autoSize) {}
    // Text is drawn from the top left with no prefix handling, and is wrapped at words only when
    // WordWrap is set.
    void Paint(HDC dc, const RECT& client) override {
        SetTextColor(dc, ToColorRef(Color));
        RECT r = client;
        const std::wstring text = Widen(Text);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_LEFT | DT_TOP | DT_NOPREFIX | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    }
    // An auto-sized label takes the size of its text.
    void Fit() {
        if (!AutoSize) return;
        HDC dc = GetDC(Wnd);
        HGDIOBJ old = SelectObject(dc, Font());
        // An empty caption is measured as a single space, so the label keeps one line's height
        // instead of shrinking to nothing.
        const std::wstring text = Widen(Text.empty() ? std::string(" ") : Text);
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        SelectObject(dc, old);
        ReleaseDC(Wnd, dc);
        // Only the size changes; the position stays where it was placed.
        SetWindowPos(Wnd, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    const bool AutoSize;
    std::string Text;
    TColor Color = clr::WindowText();
    bool WordWrap = false;
};

class TImageImpl : public TControlImpl {
public:
    TImageImpl(TImage* owner, HWND parent) : TControlImpl(owner, parent, 0), FImage(owner) {}
    void Paint(HDC dc, const RECT& client) override {
        const TPicture& p = FImage->Picture();
        if (p.Empty()) return;
        // Stretch wins over Center. Centring subtracts the picture size from the client size, so a
        // 40-pixel-wide picture in a 100-pixel-wide control starts at x 30. A picture larger than
        // the control starts at a negative offset.
        if (FImage->Stretch()) {
            DrawPicture(dc, p, 0, 0, client.right, client.bottom);
        } else if (FImage->Center()) {
            DrawPicture(dc, p, (client.right - p.Width()) / 2, (client.bottom - p.Height()) / 2);
        } else {
            DrawPicture(dc, p, 0, 0);
        }
    }
    // A click fires on button release, and only when the release point lies inside the client
    // area.
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_LBUTTONUP) {
            RECT r;
            GetClientRect(Wnd, &r);
            const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (PtInRect(&r, at)) FImage->Click();
            return 0;
        }
        return TControlImpl::Handle(msg, wp, lp);
    }

private:
    TImage* FImage;
};

// A flat button: its caption in its colour on the window's background, an edge only while the
// mouse or the space bar presses it, a dotted frame while it has the keyboard; greyed while
// disabled. Tab reaches it, Space or Enter presses it; a click does not take the keyboard from
// where it is.
class TFlatButtonImpl : public TControlImpl {
public:
    // WS_TABSTOP lets the dialog manager's Tab handling stop on the button.
    TFlatButtonImpl(TFlatButton* owner, HWND parent, const std::string& caption)
        : TControlImpl(owner, parent, WS_TABSTOP), Caption(caption), FButton(owner) {}
    void Paint(HDC dc, const RECT& client) override {
        RECT r = client;
        // The button is drawn sunken while the mouse holds it with the pointer inside, or while
        // Space is held; the caption then shifts one pixel right and down.
        const bool down = (FPressed && FInside) || FSpaceDown;
        if (down) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        SetTextColor(dc, IsWindowEnabled(Wnd) ? ToColorRef(FButton->FontColor()) : GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = Widen(Caption);
        if (down) OffsetRect(&r, 1, 1);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (HasFocus()) {
            RECT frame = client;
            InflateRect(&frame, -2, -2);
            DrawFocusRect(dc, &frame);
        }
    }
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_GETDLGCODE: {
                // Enter presses the button that has the keyboard, as in the system's dialogs.
                const auto* key = reinterpret_cast<const MSG*>(lp);
                // Only Enter's key-down is claimed; every other key keeps the dialog manager's
                // usual handling for a button.
                const bool enter = key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN;
                return DLGC_BUTTON | (enter ? DLGC_WANTMESSAGE : 0);
            }
            case WM_KEYDOWN:
                // Once per press: a held Enter repeats its key-down (bit 30: the key was down).
                if (wp == VK_RETURN) {
                    if ((lp & (1 << 30)) == 0) FButton->Click();
                    return 0;
                }
                // Space only sets the pressed look here; the click comes on key-up, like a mouse
                // button's release.
                if (wp == VK_SPACE && !FSpaceDown) {
                    FSpaceDown = true;
                    Invalidate();
                }
                return 0;
            case WM_KEYUP:
                if (wp == VK_SPACE && FSpaceDown) {
                    FSpaceDown = false;
                    Invalidate();
                    FButton->Click();
                }
                return 0;
            // Losing the keyboard cancels a held Space without a click.
            case WM_KILLFOCUS:
                FSpaceDown = false;
                return TControlImpl::Handle(msg, wp, lp);
            // Capturing the mouse keeps its messages coming after the pointer leaves the button,
            // so the look can follow the pointer and the release is still seen.
            case WM_LBUTTONDOWN:
                FPressed = FInside = true;
                SetCapture(Wnd);
                Invalidate();
                return 0;
            case WM_MOUSEMOVE:
                if (FPressed) {
                    RECT r;
                    GetClientRect(Wnd, &r);
                    const bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != FALSE;
                    // Repaints only when the pointer crosses the button's edge.
                    if (inside != FInside) {
                        FInside = inside;
                        Invalidate();
                    }
                }
                return 0;
            case WM_LBUTTONUP: {
                // Whether this is a click is decided before the state resets, so a release outside
                // the button only unpresses it.
                const bool click = FPressed && FInside;
                FPressed = false;
                ReleaseCapture();
                Invalidate();
                if (click) FButton->Click();
                return 0;
            }
            // Another window taking the capture cancels the press without a click.
            case WM_CAPTURECHANGED:
                FPressed = false;
                Invalidate();
                return 0;
            default:
                return TControlImpl::Handle(msg, wp, lp);
        }
    }
    std::string Caption;

private:
    TFlatButton* FButton;
    bool FPressed = false;
    bool FInside = false;
    bool FSpaceDown = false;
};

class TShapeImpl : public TControlImpl {
public:
    TShapeImpl(TControl* owner, HWND parent, TColor color) : TControlImpl(owner, parent, 0), FColor(color) {}
    // The whole control shows its colour as the background, since the base Paint draws nothing
    // over it.
    COLORREF Background() const override { return ToColorRef(FColor); }

private:
    TColor FColor;
};

class TProgressBarImpl : public TControlImpl {
public:
    TProgressBarImpl(TProgressBar* owner, HWND parent) : TControlImpl(owner, parent, 0), FBar(owner) {}
    // The track colour fills the control before Paint draws the done part and the frame.
    COLORREF Background() const override { return ToColorRef(TProgressBar::Track); }
    // The same look as on Linux: a light track, the done part in green, a grey frame.
    void Paint(HDC dc, const RECT& client) override {
        const int frameWidth = client.right - 1;  // the frame's outline spans right - 1 pixels inside
        // The fill spans at most frameWidth minus 1 pixels between the frame's lines. For example,
        // a 102-pixel-wide bar at 0.5 fills 50 pixels, from x 1 up to 51.
        const int filled = static_cast<int>((frameWidth - 1) * FBar->Fraction());
        if (filled > 0) {
            RECT done{1, 1, 1 + filled, client.bottom - 1};
            HBRUSH fill = CreateSolidBrush(ToColorRef(TProgressBar::Fill));
            FillRect(dc, &done, fill);
            DeleteObject(fill);
        }
        HBRUSH frame = CreateSolidBrush(ToColorRef(TProgressBar::Frame));
        FrameRect(dc, &client, frame);
        DeleteObject(frame);
    }

private:
    TProgressBar* FBar;
};

// This static cast does no checking; the caller must know the control attached a T.
template <class T>
T* As(const TControl* c) {
    return static_cast<T*>(c->Impl());
}

}  // namespace

// ---- TLabel ----

TLabel::TLabel(TWinControl* parent, const std::string& name, int left, int top, int width, int height)
    : TControl(parent, name) {
    // A negative width or height makes the label auto-sized. Win32Place then keeps the window's
    // zero size until Fit runs on the first caption or font change.
    Attach<TLabelImpl>(this, Win32ParentWindow(parent), width < 0 || height < 0);
    Impl()->FontSpec = Win32ParentFont(parent);
    Win32Place(this, left, top, width, height);
}

void TLabel::SetCaption(const std::string& text) {
    auto* impl = As<TLabelImpl>(this);
    impl->Text = text;
    // Fit runs before the repaint, so an auto-sized label takes the new text's size first.
    impl->Fit();
    impl->Invalidate();
}

std::string TLabel::Caption() const { return As<TLabelImpl>(this)->Text; }

// The impl's SetFontSpec drops the cached font, so Fit measures with the new one.
void TLabel::SetFontSpec(const TFontSpec& fontSpec) {
    auto* impl = As<TLabelImpl>(this);
    impl->SetFontSpec(fontSpec);
    impl->Fit();
}

TFontSpec TLabel::FontSpec() const { return Impl()->FontSpec; }

void TLabel::SetFontColor(TColor color) {
    As<TLabelImpl>(this)->Color = color;
    Impl()->Invalidate();
}

TColor TLabel::FontColor() const { return As<TLabelImpl>(this)->Color; }

void TLabel::SetBold(bool bold) {
    TFontSpec font = Impl()->FontSpec;
    font.Bold = bold;
    // Going through TLabel::SetFontSpec means an auto-sized label refits to the bold text.
    SetFontSpec(font);
}

bool TLabel::Bold() const { return Impl()->FontSpec.Bold; }

void TLabel::SetWordWrap(bool wrap) {
    As<TLabelImpl>(this)->WordWrap = wrap;
    Impl()->Invalidate();
}

// Labels draw on the white of the window and the pages, so a transparent one looks the same.
void TLabel::SetTransparent(bool) {}

// ---- TImage ----

TImage::TImage(TWinControl* parent, const std::string& name, int left, int top, int width, int height)
    : TControl(parent, name) {
    Attach<TImageImpl>(this, Win32ParentWindow(parent));
    Win32Place(this, left, top, width, height);
}

// Refresh only invalidates; the image impl reads the picture and the centre and stretch flags from
// the control when it paints.
void TImage::SetPicture(const TPicture& picture) {
    FPicture = picture;
    Refresh();
}

void TImage::SetCenter(bool center) {
    FCenter = center;
    Refresh();
}

void TImage::SetStretch(bool stretch) {
    FStretch = stretch;
    Refresh();
}

void TImage::Refresh() { Impl()->Invalidate(); }

// ---- TFlatButton ----

TFlatButton::TFlatButton(TWinControl* parent, const std::string& name, int left, int top, int width, int height,
                         const std::string& caption)
    : TControl(parent, name), FColor(clr::WindowText()) {
    Attach<TFlatButtonImpl>(this, Win32ParentWindow(parent), caption);
    Impl()->FontSpec = Win32ParentFont(parent);
    Win32Place(this, left, top, width, height);
}

void TFlatButton::SetFontColor(TColor color) {
    FColor = color;
    Impl()->Invalidate();
}

void TFlatButton::SetBold(bool bold) {
    TFontSpec font = Impl()->FontSpec;
    font.Bold = bold;
    // Unlike TLabel, there is no refit here, so the button keeps its placed size.
    Impl()->SetFontSpec(font);
}

bool TFlatButton::Bold() const { return Impl()->FontSpec.Bold; }

std::string TFlatButton::Caption() const { return As<TFlatButtonImpl>(this)->Caption; }

void TFlatButton::Click() {
    // A click on a disabled button is dropped. The handler runs inside the guard, so an exception
    // is shown in the error box instead of escaping the message handler.
    if (Enabled() && OnClick) TApplication::Guard([this] { OnClick(this); });
}

// ---- TShape ----

TShape::TShape(TWinControl* parent, const std::string& name, int left, int top, int width, int height, TColor color)
    : TControl(parent, name), FColor(color) {
    Attach<TShapeImpl>(this, Win32ParentWindow(parent), color);
    Win32Place(this, left, top, width, height);
}

// ---- TPanel ----

TPanel::TPanel(TWinControl* parent, const std::string& name) : TWinControl(parent, name) {
    // WS_EX_CONTROLPARENT lets the dialog manager's Tab order step into the panel's children.
    Attach<TControlImpl>(this, Win32ParentWindow(parent), 0, WS_EX_CONTROLPARENT);
    Impl()->FontSpec = Win32ParentFont(parent);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    Attach<TProgressBarImpl>(this, Win32ParentWindow(parent));
    // The limiter is given RepaintNow as its repaint action, which redraws at once and only while
    // the bar's window is visible.
    FLimiter = std::make_unique<TFrameLimiter>([this] { Impl()->RepaintNow(); });
}
