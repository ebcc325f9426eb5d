#include <windowsx.h>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/win32/Win32Control.h"

namespace {

class TLabelImpl : public TControlImpl {
public:
    TLabelImpl(TControl* owner, HWND parent, bool autoSize) : TControlImpl(owner, parent, 0), AutoSize(autoSize) {}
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
        const std::wstring text = Widen(Text.empty() ? std::string(" ") : Text);
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        SelectObject(dc, old);
        ReleaseDC(Wnd, dc);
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
        if (FImage->Stretch()) {
            DrawPicture(dc, p, 0, 0, client.right, client.bottom);
        } else if (FImage->Center()) {
            DrawPicture(dc, p, (client.right - p.Width()) / 2, (client.bottom - p.Height()) / 2);
        } else {
            DrawPicture(dc, p, 0, 0);
        }
    }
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
// mouse presses it; greyed while disabled.
class TFlatButtonImpl : public TControlImpl {
public:
    TFlatButtonImpl(TFlatButton* owner, HWND parent, const std::string& caption)
        : TControlImpl(owner, parent, 0), Caption(caption), FButton(owner) {}
    void Paint(HDC dc, const RECT& client) override {
        RECT r = client;
        if (FPressed && FInside) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        SetTextColor(dc, IsWindowEnabled(Wnd) ? ToColorRef(FButton->FontColor()) : GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = Widen(Caption);
        if (FPressed && FInside) OffsetRect(&r, 1, 1);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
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
                    if (inside != FInside) {
                        FInside = inside;
                        Invalidate();
                    }
                }
                return 0;
            case WM_LBUTTONUP: {
                const bool click = FPressed && FInside;
                FPressed = false;
                ReleaseCapture();
                Invalidate();
                if (click) FButton->Click();
                return 0;
            }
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
};

class TShapeImpl : public TControlImpl {
public:
    TShapeImpl(TControl* owner, HWND parent, TColor color) : TControlImpl(owner, parent, 0), FColor(color) {}
    COLORREF Background() const override { return ToColorRef(FColor); }

private:
    TColor FColor;
};

class TProgressBarImpl : public TControlImpl {
public:
    TProgressBarImpl(TProgressBar* owner, HWND parent) : TControlImpl(owner, parent, 0), FBar(owner) {}
    COLORREF Background() const override { return ToColorRef(TProgressBar::Track); }
    // The same look as on Linux: a light track, the done part in green, a grey frame.
    void Paint(HDC dc, const RECT& client) override {
        const int frameWidth = client.right - 1;  // the frame's outline spans right - 1 pixels inside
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

template <class T>
T* As(const TControl* c) {
    return static_cast<T*>(c->Impl());
}

}  // namespace

// ---- TLabel ----

TLabel::TLabel(TWinControl* parent, const std::string& name, int left, int top, int width, int height)
    : TControl(parent, name) {
    Attach<TLabelImpl>(this, Win32ParentWindow(parent), width < 0 || height < 0);
    Impl()->FontSpec = Win32ParentFont(parent);
    Win32Place(this, left, top, width, height);
}

void TLabel::SetCaption(const std::string& text) {
    auto* impl = As<TLabelImpl>(this);
    impl->Text = text;
    impl->Fit();
    impl->Invalidate();
}

std::string TLabel::Caption() const { return As<TLabelImpl>(this)->Text; }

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
    Impl()->SetFontSpec(font);
}

bool TFlatButton::Bold() const { return Impl()->FontSpec.Bold; }

std::string TFlatButton::Caption() const { return As<TFlatButtonImpl>(this)->Caption; }

void TFlatButton::Click() {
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
    Attach<TControlImpl>(this, Win32ParentWindow(parent), 0);
    Impl()->FontSpec = Win32ParentFont(parent);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    Attach<TProgressBarImpl>(this, Win32ParentWindow(parent));
    FLimiter = std::make_unique<TFrameLimiter>([this] { Impl()->RepaintNow(); });
}
