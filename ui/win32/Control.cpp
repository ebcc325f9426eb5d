/*
 * Ties each control's window to its TControlImpl and implements the properties common to every
 * control. All control windows use one registered class. Its procedure finds the impl through the
 * window's user data, stored during WM_NCCREATE from the pointer CreateWindowExW passes, and hands
 * each message to the impl's virtual Handle inside the application's guard. The impl owns its
 * window and a lazily built font, and its WM_PAINT draws off-screen through the virtual Paint that
 * subclasses override. The TControl and TWinControl methods act directly on the window, so they do
 * nothing, or return empty values, when there is no window.
 */
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/win32/Win32Control.h"

namespace {

// Until WM_NCCREATE arrives the window has no impl, so earlier messages go to the default
// procedure. From WM_NCCREATE on, the impl also gets Wnd, which its constructor then copies into
// Client.
LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* impl = static_cast<TControlImpl*>(create->lpCreateParams);
        impl->Wnd = wnd;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
    }
    auto* impl = reinterpret_cast<TControlImpl*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (impl == nullptr) return DefWindowProcW(wnd, msg, wp, lp);
    LRESULT result = 0;
    bool handled = false;
    // Event handlers run inside; what escapes them is shown in the error box and the program goes on.
    TApplication::Guard([&] {
        result = impl->Handle(msg, wp, lp);
        handled = true;
    });
    // When the guard catches an exception, handled stays false and the message returns 0 instead
    // of going to default processing.
    return handled ? result : 0;
}

}  // namespace

// The function-local static registers the class once, on the first call; later calls return the
// same name. CS_DBLCLKS makes the windows receive double-click messages. The background brush is
// null because WM_ERASEBKGND and WM_PAINT fill the background themselves.
const wchar_t* Win32WindowClass() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
        wc.hbrBackground = nullptr;
        wc.lpszClassName = L"TavistoWindow";
        RegisterClassExW(&wc);
        return L"TavistoWindow";
    }();
    return name;
}

void TControlImplDeleter::operator()(TControlImpl* impl) const { delete impl; }

// Child windows get the child, visible and clipping styles, while a null parent makes a top-level
// window with the style as given. Position and size start at zero, so callers must place the
// window afterwards. CreateWindowExW passes this to WindowProc, which stores Wnd before this
// constructor reads it into Client.
TControlImpl::TControlImpl(TControl* owner, HWND parent, DWORD style, DWORD exStyle, const wchar_t* caption)
    : Owner(owner) {
    if (parent != nullptr) style |= WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    CreateWindowExW(exStyle, Win32WindowClass(), caption, style, 0, 0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr),
                    this);
    Client = Wnd;
}

// The user data is cleared first, so messages sent during DestroyWindow no longer reach this impl
// while it is being destroyed.
TControlImpl::~TControlImpl() {
    if (Wnd != nullptr) {
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
        DestroyWindow(Wnd);
    }
    if (FFont != nullptr) DeleteObject(FFont);
}

// The font is built from FontSpec on first use and kept until SetFontSpec or the destructor
// deletes it.
HFONT TControlImpl::Font() {
    if (FFont == nullptr) FFont = MakeFont(FontSpec);
    return FFont;
}

// Drops the cached font so the next Font call builds one from the new spec, then asks for a
// repaint.
void TControlImpl::SetFontSpec(const TFontSpec& font) {
    FontSpec = font;
    if (FFont != nullptr) DeleteObject(FFont);
    FFont = nullptr;
    Invalidate();
}

void TControlImpl::Paint(HDC, const RECT&) {}

void TControlImpl::RepaintNow() {
    if (Wnd != nullptr && IsWindowVisible(Wnd)) RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

LRESULT TControlImpl::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // Erasing is skipped because WM_PAINT fills every pixel itself; an erase first would only
        // flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            // Drawn into a bitmap first, then shown in one piece: no flicker while a run repaints.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(Wnd, &ps);
            RECT client;
            GetClientRect(Wnd, &client);
            // Width and height are at least 1, so a zero-sized window still gets a valid bitmap.
            const int w = std::max<int>(client.right, 1), h = std::max<int>(client.bottom, 1);
            HDC mem = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
            HGDIOBJ old = SelectObject(mem, bitmap);
            HBRUSH back = CreateSolidBrush(Background());
            FillRect(mem, &client, back);
            DeleteObject(back);
            // The memory DC gets a transparent text background and the impl's font before Paint
            // runs, so subclasses draw on the filled background with that font already selected.
            SetBkMode(mem, TRANSPARENT);
            SelectObject(mem, Font());
            Paint(mem, client);
            BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
            // The old bitmap goes back into the memory DC before the new bitmap is deleted,
            // because a GDI object must not be deleted while it is selected.
            SelectObject(mem, old);
            DeleteObject(bitmap);
            DeleteDC(mem);
            EndPaint(Wnd, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            // Only the hand-point cursor is handled here; any other cursor falls through to the
            // default, which uses the class's arrow.
            if (LOWORD(lp) == HTCLIENT && Cursor == TCursor::crHandPoint) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_SIZE:
            // A resize lets a container place its aligned children again.
            if (auto* container = dynamic_cast<TWinControl*>(Owner)) container->Realign();
            break;
        // A control that takes the keyboard shows whether it has it.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Invalidate();
            break;
        default:
            break;
    }
    return DefWindowProcW(Wnd, msg, wp, lp);
}

// Maps a vertical scroll bar request to a new top line, with no clamping. Line steps move by 1,
// page steps move by the scroll bar's page size, dragging uses the track position, and Top and
// Bottom give 0 and last. With top 10 and a page of 8, Page Down gives 18, which may lie past the
// end.
int ScrollBarRequest(HWND wnd, WPARAM wp, int top, int last) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(wnd, SB_VERT, &si);
    switch (LOWORD(wp)) {
        case SB_LINEUP: return top - 1;
        case SB_LINEDOWN: return top + 1;
        case SB_PAGEUP: return top - static_cast<int>(si.nPage);
        case SB_PAGEDOWN: return top + static_cast<int>(si.nPage);
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: return si.nTrackPos;
        case SB_TOP: return 0;
        case SB_BOTTOM: return last;
        default: return top;
    }
}

HWND Win32Window(const TControl* control) {
    return control != nullptr && control->Impl() != nullptr ? control->Impl()->Wnd : nullptr;
}

// Gives the window that children are put in, which may be an area inside the control rather than
// the control's own window.
HWND Win32ParentWindow(const TWinControl* parent) {
    return parent != nullptr && parent->Impl() != nullptr ? parent->Impl()->Client : nullptr;
}

TFontSpec Win32ParentFont(const TWinControl* parent) {
    return parent != nullptr && parent->Impl() != nullptr ? parent->Impl()->FontSpec : TFontSpec{};
}

// The negative height asks for the character height rather than the cell height, in pixels
// converted from points.
HFONT MakeFont(const TFontSpec& font) {
    return CreateFontW(-PointsToPixels(font.SizePt), 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                       Widen(font.Name).c_str());
}

// A negative width or height moves the window and keeps its current size.
void Win32Place(TControl* control, int left, int top, int width, int height) {
    HWND wnd = Win32Window(control);
    if (width < 0 || height < 0) {
        SetWindowPos(wnd, nullptr, left, top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        SetWindowPos(wnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TColor clr::WindowText() { return FromColorRef(GetSysColor(COLOR_WINDOWTEXT)); }

// ---- the control's place and flags ----

void TControl::SetBounds(int left, int top, int width, int height) {
    if (HWND w = Win32Window(this)) SetWindowPos(w, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Top-level windows report their client area in screen coordinates. Child windows report their
// whole window rectangle in the parent's client coordinates.
TRect TControl::BoundsRect() const {
    HWND w = Win32Window(this);
    if (w == nullptr) return {};
    RECT r;
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) {
        // A window's bounds are those of its inside; the frame around it is the system's.
        GetClientRect(w, &r);
        MapWindowPoints(w, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        return FromRECT(r);
    }
    GetWindowRect(w, &r);
    if (HWND parent = GetParent(w); parent != nullptr && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) {
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return FromRECT(r);
}

// SW_SHOWNA shows the window without activating it.
void TControl::SetVisible(bool visible) {
    if (HWND w = Win32Window(this)) ShowWindow(w, visible ? SW_SHOWNA : SW_HIDE);
}

bool TControl::Visible() const {
    HWND w = Win32Window(this);
    return w != nullptr && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Unlike Visible, which reads only the window's own style, this also requires every ancestor to be
// visible.
bool TControl::Showing() const {
    HWND w = Win32Window(this);
    return w != nullptr && IsWindowVisible(w);
}

void TControl::SetEnabled(bool enabled) {
    if (HWND w = Win32Window(this)) {
        // A control disabled while it has the keyboard hands it on first (a disabled window gets
        // no keys, and the system would leave the keyboard with no one): to the next control
        // that takes it, else to the window.
        if (!enabled && GetFocus() == w) {
            HWND root = GetAncestor(w, GA_ROOT);
            // GetNextDlgTabItem can return the same control when it is the only tab stop, hence
            // the check against w.
            HWND next = GetNextDlgTabItem(root, w, FALSE);
            SetFocus(next != nullptr && next != w ? next : root);
        }
        EnableWindow(w, enabled ? TRUE : FALSE);
        // Repaints so the control draws its enabled or greyed look.
        InvalidateRect(w, nullptr, FALSE);
    }
}

bool TControl::Enabled() const {
    HWND w = Win32Window(this);
    return w != nullptr && IsWindowEnabled(w);
}

void TControl::SetCursor(TCursor cursor) {
    if (Impl() != nullptr) Impl()->Cursor = cursor;
}

// Measures the client window that children live in, not the outer window; the result is 0 when
// there is no window.
int TWinControl::ClientWidth() const {
    RECT r{};
    if (HWND c = Win32ParentWindow(this)) GetClientRect(c, &r);
    return r.right;
}

int TWinControl::ClientHeight() const {
    RECT r{};
    if (HWND c = Win32ParentWindow(this)) GetClientRect(c, &r);
    return r.bottom;
}
