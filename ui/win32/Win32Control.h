#pragma once
// The Win32 side of the window layer's controls. Every control is a child window of one window
// class of ours whose procedure hands each message to the control's TControlImpl; the controls
// draw themselves (double-buffered) with GDI, so that each looks as the form describes on every
// Windows version and theme. Exceptions escaping a handler stop in the window procedure and go to
// the application's handler, as the message loop must never see them.
#include <windows.h>

#include <string>

#include "platform/win32/Wide.h"
#include "ui/Control.h"
#include "ui/Picture.h"
#include "ui/Types.h"

struct TControlImpl {
    TControlImpl(TControl* owner, HWND parent, DWORD style, DWORD exStyle = 0, const wchar_t* caption = L"");
    virtual ~TControlImpl();
    TControlImpl(const TControlImpl&) = delete;
    TControlImpl& operator=(const TControlImpl&) = delete;

    // The control's messages; the default gives the message to DefWindowProc.
    virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    // Draws the client area into dc (a memory bitmap of the client size, already filled with
    // Background()).
    virtual void Paint(HDC dc, const RECT& client);
    virtual COLORREF Background() const { return RGB(255, 255, 255); }
    // Repaints at once when on screen.
    void RepaintNow();
    void Invalidate() { InvalidateRect(Wnd, nullptr, FALSE); }
    bool HasFocus() const { return Wnd != nullptr && GetFocus() == Wnd; }

    HFONT Font();
    void SetFontSpec(const TFontSpec& font);

    TControl* Owner;
    HWND Wnd = nullptr;
    // Where the children's windows lie (the window itself, or an area inside it).
    HWND Client = nullptr;
    TFontSpec FontSpec;
    TCursor Cursor = TCursor::crDefault;

private:
    HFONT FFont = nullptr;
};

// Window of the control, and the window a new child of `parent` is put in.
HWND Win32Window(const TControl* control);
HWND Win32ParentWindow(const TWinControl* parent);
// The font a new child of `parent` starts with (its parent's).
TFontSpec Win32ParentFont(const TWinControl* parent);

inline COLORREF ToColorRef(TColor c) { return RGB(c.R, c.G, c.B); }
inline TColor FromColorRef(COLORREF c) {
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}
inline RECT ToRECT(const TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }
inline TRect FromRECT(const RECT& r) { return TRect{r.left, r.top, r.right, r.bottom}; }

// A GDI font made from the description of a font; the caller owns it.
HFONT MakeFont(const TFontSpec& font);
// Places a new control's window; width/height < 0 keep its size.
void Win32Place(TControl* control, int left, int top, int width, int height);

// The picture's pixels (premultiplied 32-bit DIB section) and size.
struct TPictureData {
    HBITMAP Bitmap = nullptr;
    int Width = 0;
    int Height = 0;
    ~TPictureData();
};
// Draws a picture at x, y with its transparency, optionally scaled to w x h.
void DrawPicture(HDC dc, const TPicture& picture, int x, int y, int w = -1, int h = -1);
// The description of a 32-bit top-down bitmap of width x height (rows from the top, as TSnapshot).
BITMAPINFO TopDownBitmapInfo(int width, int height);
// The pixels of a memory DC's bitmap (32-bit DIB) as a snapshot.
TSnapshot SnapshotOfDC(HDC dc, HBITMAP bitmap, int width, int height);

// The top line a scroll bar's request (WM_VSCROLL's wParam) asks for, from the current top line;
// `last` is the last top line there is. The caller keeps the result within 0..last.
int ScrollBarRequest(HWND wnd, WPARAM wp, int top, int last);

// The Windows class of our windows, registered once.
const wchar_t* Win32WindowClass();
