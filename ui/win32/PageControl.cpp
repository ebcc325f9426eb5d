/*
 * Implements a tab strip with stacked pages. TPageControlImpl draws the captions of the visible
 * pages as a row of flat tabs and turns clicks on them into SetActivePage. On every size change it
 * lays each page out below the row and shows only the active one. TTabSheet creates its own child
 * window and a TPanel client, registers itself through AddPage, and keeps that panel inset by its
 * border whenever the sheet is resized. The page list lives in TPageControl, while the visibility
 * flags and the active index live in the implementation. AddPage keeps these in step, and every
 * public setter changes them and then calls LayOut.
 */
#include "ui/PageControl.h"

#include <windowsx.h>

#include <algorithm>

#include "ui/Controls.h"
#include "ui/win32/Win32Control.h"

namespace {

// Padding on each side of a caption inside its tab; TabHeight adds twice kPaddingY to the font
// height.
constexpr int kPaddingX = 8;
constexpr int kPaddingY = 3;

// The row of tabs drawn as flat buttons: a caption on the window's background with no outline;
// the selected tab a pressed button. The pages lie below the row, one shown at a time.
class TPageControlImpl : public TControlImpl {
public:
    TPageControlImpl(TPageControl* owner, HWND parent)
        : TControlImpl(owner, parent, 0, WS_EX_CONTROLPARENT), FPages(owner) {}

    // Measures with the control's own font selected, so the row follows the font: a font 16 pixels
    // high gives a row 22 pixels high.
    int TabHeight() {
        HDC dc = GetDC(Wnd);
        HGDIOBJ old = SelectObject(dc, Font());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(Wnd, dc);
        return tm.tmHeight + 2 * kPaddingY;
    }
    // Where the tab of page i lies (empty while its tab is hidden).
    RECT TabRect(int index) {
        HDC dc = GetDC(Wnd);
        HGDIOBJ old = SelectObject(dc, Font());
        const int height = TabHeight();
        // Tabs are packed left to right in page order with hidden pages skipped, so each tab's x
        // depends on every visible tab before it. Captions 40 and 60 pixels wide give tabs
        // spanning 0 to 56 and 56 to 132.
        int x = 0;
        RECT result{};
        for (int i = 0; i < FPages->PageCount(); ++i) {
            // Visible needs an entry for every page, which AddPage supplies.
            if (!Visible[static_cast<std::size_t>(i)]) continue;
            const std::wstring text = Widen(FPages->Page(i)->Caption());
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            const RECT r{x, 0, x + size.cx + 2 * kPaddingX, height};
            // A hidden index never matches, so its rectangle stays empty and can be neither drawn
            // nor hit.
            if (i == index) result = r;
            x = r.right;
        }
        SelectObject(dc, old);
        ReleaseDC(Wnd, dc);
        return result;
    }
    void Paint(HDC dc, const RECT&) override {
        for (int i = 0; i < FPages->PageCount(); ++i) {
            if (!Visible[static_cast<std::size_t>(i)]) continue;
            RECT r = TabRect(i);
            // Only the active tab gets a button face and a sunken edge; the others are plain text
            // on the control's background.
            if (i == Active) {
                HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
                FillRect(dc, &r, face);
                DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
            }
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            const std::wstring text = Widen(FPages->Page(i)->Caption());
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_LBUTTONDOWN) {
            const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            for (int i = 0; i < FPages->PageCount(); ++i) {
                RECT r = TabRect(i);
                if (Visible[static_cast<std::size_t>(i)] && PtInRect(&r, at)) FPages->SetActivePage(FPages->Page(i));
            }
            // Clicks are consumed here even when they fall outside every tab.
            return 0;
        }
        // Pages are resized before the base handler sees WM_SIZE.
        if (msg == WM_SIZE) LayOut();
        return TControlImpl::Handle(msg, wp, lp);
    }
    // Every page lies below the tabs, across the whole control; only the active one is shown.
    void LayOut() {
        RECT client;
        GetClientRect(Wnd, &client);
        const int top = TabHeight();
        for (int i = 0; i < FPages->PageCount(); ++i) {
            HWND page = Win32Window(FPages->Page(i));
            // The height is clamped at 0 when the control is shorter than the tab row.
            SetWindowPos(page, nullptr, 0, top, client.right, std::max<int>(client.bottom - top, 0),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // SW_SHOWNA shows the page without activating it. An Active of -1 hides every page.
            ShowWindow(page, i == Active ? SW_SHOWNA : SW_HIDE);
        }
        // The tab row is repainted because Active may have changed.
        InvalidateRect(Wnd, nullptr, FALSE);
    }

    // One flag per page, in the same order as the page control's FPages.
    std::vector<bool> Visible;
    // Stays -1 until the first page is added.
    int Active = -1;

private:
    TPageControl* FPages;
};

TPageControlImpl* Tabs(const TPageControl* c) { return static_cast<TPageControlImpl*>(c->Impl()); }

class TTabSheetImpl : public TControlImpl {
public:
    TTabSheetImpl(TTabSheet* owner, HWND parent, int border)
        : TControlImpl(owner, parent, 0, WS_EX_CONTROLPARENT), FBorder(border) {}
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_SIZE) {
            auto* sheet = static_cast<TTabSheet*>(Owner);
            // Covers resizes that arrive before the sheet's constructor has created its panel.
            if (sheet->Client() != nullptr) {
                RECT r;
                GetClientRect(Wnd, &r);
                sheet->Client()->SetBounds(FBorder, FBorder, std::max<int>(r.right - 2 * FBorder, 0),
                                           std::max<int>(r.bottom - 2 * FBorder, 0));
            }
        }
        return TControlImpl::Handle(msg, wp, lp);
    }

private:
    int FBorder;
};

}  // namespace

TTabSheet::TTabSheet(TPageControl* pageControl, const std::string& name, const std::string& caption, int borderWidth)
    : TWinControl(pageControl, name), FCaption(caption), FBorderWidth(borderWidth), FClient(nullptr) {
    // AddPage comes last, after the panel exists, so the LayOut it triggers sizes a sheet whose
    // client is already in place.
    Attach<TTabSheetImpl>(this, Win32ParentWindow(pageControl), borderWidth);
    Impl()->FontSpec = Win32ParentFont(pageControl);
    FClient = new TPanel(this, name + "Client");
    pageControl->AddPage(this);
}

TPageControl::TPageControl(TWinControl* parent, const std::string& name) : TWinControl(parent, name) {
    Attach<TPageControlImpl>(this, Win32ParentWindow(parent));
    Impl()->FontSpec = Win32ParentFont(parent);
}

void TPageControl::AddPage(TTabSheet* sheet) {
    FPages.push_back(sheet);
    Tabs(this)->Visible.push_back(true);
    // The first page added becomes active; later pages leave the choice alone.
    if (Tabs(this)->Active < 0) Tabs(this)->Active = 0;
    Tabs(this)->LayOut();
}

int TPageControl::IndexOf(const TTabSheet* sheet) const {
    const auto it = std::find(FPages.begin(), FPages.end(), sheet);
    return it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin());
}

void TPageControl::SetTabVisible(TTabSheet* sheet, bool visible) {
    TPageControlImpl* tabs = Tabs(this);
    const int index = IndexOf(sheet);
    // Sheets that do not belong to this control are ignored.
    if (index < 0) return;
    tabs->Visible[static_cast<std::size_t>(index)] = visible;
    const int current = tabs->Active;
    const auto shown = [tabs](int i) { return i >= 0 && tabs->Visible[static_cast<std::size_t>(i)]; };
    // Showing a tab activates it only when no visible tab is active. Hiding the active tab, or any
    // tab while the current one is hidden, moves activation to the first visible tab. With pages
    // 0, 1 and 2 and page 1 active, hiding 1 makes 0 active. If no tab is left visible, Active
    // keeps its old value.
    if (visible) {
        if (!shown(current)) tabs->Active = index;
    } else if (current == index || !shown(current)) {
        for (int i = 0; i < PageCount(); ++i) {
            if (shown(i)) {
                tabs->Active = i;
                break;
            }
        }
    }
    tabs->LayOut();
}

bool TPageControl::TabVisible(TTabSheet* sheet) const {
    const int index = IndexOf(sheet);
    return index >= 0 && Tabs(this)->Visible[static_cast<std::size_t>(index)];
}

void TPageControl::SetActivePage(TTabSheet* sheet) {
    const int index = IndexOf(sheet);
    if (index < 0) return;
    // Visibility is not checked here, so a hidden tab's page can be made active.
    Tabs(this)->Active = index;
    Tabs(this)->LayOut();
}

TTabSheet* TPageControl::ActivePage() const {
    const int index = Tabs(this)->Active;
    // Returns null while there are no pages.
    return index >= 0 && index < PageCount() ? FPages[static_cast<std::size_t>(index)] : nullptr;
}

int TPageControl::VisibleTabCount() const {
    return static_cast<int>(std::count(Tabs(this)->Visible.begin(), Tabs(this)->Visible.end(), true));
}
