#include "ui/ListBox.h"

#include <algorithm>

#include "ui/win32/Win32Control.h"

namespace {

// The text as drawn on one line: line breaks and tabs are spaces.
std::wstring SingleLine(const std::string& line) {
    std::wstring text = Widen(line);
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    return text;
}

class TListBoxImpl : public TControlImpl {
public:
    TListBoxImpl(TListBox* owner, HWND parent)
        : TControlImpl(owner, parent, WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE), FList(owner) {}

    void Paint(HDC dc, const RECT& client) override {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        const auto& lines = FList->Items();
        const int itemHeight = FList->ItemHeight();
        for (int i = Top, y = 0; i < static_cast<int>(lines.size()) && y < client.bottom; ++i, y += itemHeight) {
            const std::string& line = lines[static_cast<std::size_t>(i)];
            if (line.empty()) continue;
            RECT item{2, y, client.right - 2, y + itemHeight};
            const std::wstring text = SingleLine(line);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &item,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // The dotted frame of the system's list boxes on the top line while the log has the keyboard.
        if (HasFocus()) {
            RECT caret{0, 0, client.right, std::min<int>(itemHeight, client.bottom)};
            DrawFocusRect(dc, &caret);
        }
    }
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_SIZE:
                FList->Changed();
                break;
            case WM_VSCROLL:
                ScrollTo(ScrollBarRequest(Wnd, wp, Top, Max));
                return 0;
            case WM_MOUSEWHEEL:
                ScrollTo(Top - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3);
                return 0;
            // The log is read with the keys too: a click or Tab gives it the keyboard, the arrows,
            // Page Up/Down, Home and End scroll it.
            case WM_LBUTTONDOWN:
                SetFocus(Wnd);
                return 0;
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS;
            case WM_KEYDOWN: {
                const int page = std::max(FList->VisibleLines() - 1, 1);
                switch (wp) {
                    case VK_UP: ScrollTo(Top - 1); break;
                    case VK_DOWN: ScrollTo(Top + 1); break;
                    case VK_PRIOR: ScrollTo(Top - page); break;
                    case VK_NEXT: ScrollTo(Top + page); break;
                    case VK_HOME: ScrollTo(0); break;
                    case VK_END: ScrollTo(Max); break;
                    default: break;
                }
                return 0;
            }
            default:
                break;
        }
        return TControlImpl::Handle(msg, wp, lp);
    }
    void ScrollTo(int top) {
        top = std::clamp(top, 0, Max);
        if (top == Top) return;
        Top = top;
        SetScrollPos(Wnd, SB_VERT, Top, TRUE);
        Invalidate();
    }
    // The scroll bar counts lines; the top line stays where it is, as in a list box.
    void SetRange(int max, int page) {
        Max = max;
        Top = std::min(Top, Max);
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = Max + page - 1;
        si.nPage = static_cast<UINT>(page);
        si.nPos = Top;
        SetScrollInfo(Wnd, SB_VERT, &si, TRUE);
    }
    COLORREF Background() const override { return GetSysColor(COLOR_WINDOW); }

    int Top = 0;
    int Max = 0;

private:
    TListBox* FList;
};

TListBoxImpl* Box(const TListBox* c) { return static_cast<TListBoxImpl*>(c->Impl()); }

}  // namespace

TListBox::TListBox(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    Attach<TListBoxImpl>(this, Win32ParentWindow(parent));
    Impl()->FontSpec = Win32ParentFont(parent);
    FLimiter = std::make_unique<TFrameLimiter>([this] { Impl()->RepaintNow(); }, [this] { SyncScrollBar(); });
}

int TListBox::TopIndex() const { return Box(this)->Top; }

int TListBox::VisibleLines() const {
    RECT r{};
    GetClientRect(Box(this)->Wnd, &r);
    return std::max<int>(r.bottom / FItemHeight, 1);
}

void TListBox::Changed() {
    if (FLimiter == nullptr) return;
    FScrollBarStale = true;
    // A list that got shorter (cleared) must not keep its top line past its end until the next
    // frame: that range is set at once.
    if (Box(this)->Max > std::max(Count() - VisibleLines(), 0)) SyncScrollBar();
    FLimiter->Repaint();
}

void TListBox::SyncScrollBar() {
    if (!FScrollBarStale) return;
    FScrollBarStale = false;
    const int visible = VisibleLines();
    Box(this)->SetRange(std::max(Count() - visible, 0), visible);
}
