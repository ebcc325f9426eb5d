// The grid on Windows, drawn by itself: a title row, one line per row of the dataset with lines
// between rows and columns, the cells' texts, then the owner's drawing event per cell with a GDI
// canvas. Rows that do not fit scroll with the vertical scroll bar.
#include "ui/DBGrid.h"

#include <windowsx.h>

#include <algorithm>

#include "db/MemDataSet.h"
#include "ui/win32/Win32Control.h"

namespace {

// Every row, the title row included, is this many pixels high; all row and scroll arithmetic
// divides by it.
constexpr int kRowHeight = 18;
constexpr COLORREF kLine = RGB(216, 216, 216);
constexpr COLORREF kTitle = RGB(240, 240, 240);

// A canvas over a device context: a brush, a pen and a font of its own, put back afterwards.
class TGdiCanvas : public TCanvas {
public:
    // SaveDC records the context's state, so the destructor's RestoreDC can put back the original
    // brush, pen, font, text colour and background mode. The objects created here are deleted only
    // after that restore has deselected them.
    TGdiCanvas(HDC dc, const TFontSpec& font) : FDC(dc), FFontSpec(font) { FSaved = SaveDC(dc); }
    ~TGdiCanvas() override {
        RestoreDC(FDC, FSaved);
        if (FBrush) DeleteObject(FBrush);
        if (FPen) DeleteObject(FPen);
        if (FFont) DeleteObject(FFont);
    }
    void SetBrushColor(TColor color) override { Replace(FBrush, CreateSolidBrush(ToColorRef(color))); }
    void SetPenColor(TColor color) override { Replace(FPen, CreatePen(PS_SOLID, 1, ToColorRef(color))); }
    void SetFontColor(TColor color) override { SetTextColor(FDC, ToColorRef(color)); }
    void SetFontSize(int points) override {
        FFontSpec.SizePt = points;
        Replace(FFont, MakeFont(FFontSpec));
    }
    void SetFontBold(bool bold) override {
        FFontSpec.Bold = bold;
        Replace(FFont, MakeFont(FFontSpec));
    }
    void TextCentered(const TRect& r, const std::string& text) override {
        RECT box = ToRECT(r);
        SetBkMode(FDC, TRANSPARENT);
        const std::wstring wide = Widen(text);
        DrawTextW(FDC, wide.c_str(), static_cast<int>(wide.size()), &box,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    void Rectangle(const TRect& r) override {
        // With no pen or brush set, the outline is black and the inside is left unfilled.
        if (FPen == nullptr) SetPenColor(clr::Black);
        if (FBrush == nullptr) SelectObject(FDC, GetStockObject(NULL_BRUSH));
        ::Rectangle(FDC, r.Left, r.Top, r.Right, r.Bottom);
    }
    void Draw(int x, int y, const TPicture& picture) override { DrawPicture(FDC, picture, x, y); }
    // Clips to clip on top of any clip already set, and restores the context afterwards so the
    // tighter clip does not outlast the call.
    void TextRect(const TRect& clip, int x, int y, const std::string& text) override {
        const int saved = SaveDC(FDC);
        IntersectClipRect(FDC, clip.Left, clip.Top, clip.Right, clip.Bottom);
        SetBkMode(FDC, TRANSPARENT);
        const std::wstring wide = Widen(text);
        TextOutW(FDC, x, y, wide.c_str(), static_cast<int>(wide.size()));
        RestoreDC(FDC, saved);
    }

private:
    // Selects the new object before deleting the old one, because a GDI object must not be deleted
    // while it is selected.
    template <class T>
    void Replace(T& slot, T object) {
        SelectObject(FDC, object);
        if (slot) DeleteObject(slot);
        slot = object;
    }
    HDC FDC;
    int FSaved;
    TFontSpec FFontSpec;
    HBRUSH FBrush = nullptr;
    HPEN FPen = nullptr;
    HFONT FFont = nullptr;
};

class TGridImpl : public TControlImpl {
public:
    TGridImpl(TDBGrid* owner, HWND parent) : TControlImpl(owner, parent, WS_VSCROLL | WS_TABSTOP), FGrid(owner) {}

    // Sums the widths of the columns before col: with widths 50 and 80, column 2 starts at x 130.
    int ColumnLeft(int col) const {
        int x = 0;
        for (int i = 0; i < col; ++i) x += Widths[static_cast<std::size_t>(i)];
        return x;
    }
    // A cell in the area below the title row (as the snapshot shows it).
    RECT CellRect(int row, int col) const {
        // Rows are counted from Top, so the row scrolled to the top starts at y 0. The last pixel
        // column and pixel row of each cell are left for the grid lines. With widths 50 and 80 and
        // Top 0, row 2 in column 1 gives {50, 36, 129, 53}.
        const int left = ColumnLeft(col);
        const int top = (row - Top) * kRowHeight;
        return RECT{left, top, left + Widths[static_cast<std::size_t>(col)] - 1, top + kRowHeight - 1};
    }
    void Paint(HDC dc, const RECT& client) override {
        // Title row, as wide as the columns, a line after each title.
        int columnsRight = 0;
        for (int w : Widths) columnsRight += w;
        // The title row stops at the last column's edge or at the client's edge, whichever comes
        // first.
        RECT title{0, 0, std::min<int>(columnsRight, client.right), kRowHeight};
        HBRUSH titleBrush = CreateSolidBrush(kTitle);
        FillRect(dc, &title, titleBrush);
        DeleteObject(titleBrush);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        const auto& columns = FGrid->Columns();
        for (std::size_t c = 0; c < columns.size() && c < Widths.size(); ++c) {
            const int left = ColumnLeft(static_cast<int>(c));
            RECT r{left + 3, 0, left + Widths[c] - 3, kRowHeight};
            const std::wstring text = Widen(columns[c].Title);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        DrawLine(dc, 0, kRowHeight - 1, title.right, kRowHeight - 1);
        for (std::size_t c = 0; c < Widths.size(); ++c) {
            const int x = ColumnLeft(static_cast<int>(c)) + Widths[c] - 1;
            DrawLine(dc, x, 0, x, kRowHeight);
        }
        // Cells, in a viewport below the title.
        const int saved = SaveDC(dc);
        // The clip is set in the coordinates before the origin moves.
        IntersectClipRect(dc, 0, kRowHeight, client.right, client.bottom);
        // The origin moves down one row so that PaintCells draws from y 0. Snapshot also calls
        // PaintCells, on a bitmap that has no title row.
        SetViewportOrgEx(dc, 0, kRowHeight, nullptr);
        PaintCells(dc, client.right, client.bottom - kRowHeight);
        RestoreDC(dc, saved);
    }
    void PaintCells(HDC dc, int width, int height) {
        const auto& columns = FGrid->Columns();
        const int rows = FGrid->RowCount();
        int right = 0;
        for (int w : Widths) right += w;
        right = std::min(right, width);
        // Drawing stops at the last row, or at the first row whose top lies at or past the height.
        // A partly shown row at the bottom is still drawn.
        for (int row = Top; row < rows && (row - Top) * kRowHeight < height; ++row) {
            for (std::size_t c = 0; c < columns.size() && c < Widths.size(); ++c) {
                const RECT cell = CellRect(row, static_cast<int>(c));
                RECT text{cell.left + 3, cell.top, cell.right - 3, cell.bottom};
                const UINT align = columns[c].Alignment == TAlignment::taCenter        ? DT_CENTER
                                   : columns[c].Alignment == TAlignment::taRightJustify ? DT_RIGHT
                                                                                        : DT_LEFT;
                const std::wstring value = Widen(FGrid->CellText(row, static_cast<int>(c)));
                TGridDrawState state = 0;
                if (row == Selected) {
                    // The system's selection colours while the grid has the keyboard, a quieter
                    // grey while it has not.
                    state = gdSelected | (HasFocus() ? gdFocused : 0);
                    FillRect(dc, &cell, GetSysColorBrush(HasFocus() ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
                }
                // Text takes the highlight text colour only while the row is selected and the grid
                // has focus; an unfocused selection keeps the normal text colour on grey.
                SetTextColor(dc, GetSysColor(state & gdFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &text,
                          align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                // The owner's event draws over the standard cell while a TRowScope for that row is
                // held on the dataset. When the scope is not valid, the cell gets no event.
                if (FGrid->OnDrawColumnCell) {
                    TRowScope scope(FGrid->DataSet(), row);
                    if (!scope.Valid()) continue;
                    // Each cell gets a fresh canvas that starts from the grid's font spec; its
                    // destructor undoes its changes before the next cell.
                    TGdiCanvas canvas(dc, FontSpec);
                    FGrid->OnDrawColumnCell(FGrid, FromRECT(cell), static_cast<int>(c), columns[c], state, canvas);
                }
            }
            const int bottom = (row - Top + 1) * kRowHeight - 1;
            // A grid line closes each row, running as far right as the columns reach.
            DrawLine(dc, 0, bottom, right, bottom);
        }
        // Column lines run only as far down as the rows drawn: with 3 rows left below Top and room
        // for 10, they stop at 54 pixels.
        const int shownRows = std::min(rows - Top, height / kRowHeight + 1);
        if (shownRows > 0) {
            for (std::size_t c = 0; c < Widths.size(); ++c) {
                const int x = ColumnLeft(static_cast<int>(c)) + Widths[c] - 1;
                DrawLine(dc, x, 0, x, shownRows * kRowHeight);
            }
        }
    }
    // Each line gets its own pen, which is deselected and deleted afterwards, so the context's pen
    // is unchanged.
    static void DrawLine(HDC dc, int x1, int y1, int x2, int y2) {
        HPEN pen = CreatePen(PS_SOLID, 1, kLine);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // The column whose right edge lies within a few pixels of x in the title row, or -1.
    int EdgeAt(int x, int y) const {
        // The hit zone runs from 3 pixels left of an edge to 2 pixels right of it. With a 50-pixel
        // first column, x 47 through 52 grabs column 0, and an earlier column wins where zones
        // overlap.
        if (y < 0 || y >= kRowHeight) return -1;
        for (std::size_t c = 0; c < Widths.size(); ++c) {
            const int edge = ColumnLeft(static_cast<int>(c)) + Widths[c];
            if (x >= edge - 3 && x <= edge + 2) return static_cast<int>(c);
        }
        return -1;
    }
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        // The coordinates are read for every message but are used only in the mouse cases.
        const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        switch (msg) {
            case WM_SIZE:
                SyncScrollBar();
                break;
            // Columns are resized by dragging the edge after their title.
            case WM_SETCURSOR: {
                POINT at;
                // WM_SETCURSOR carries no position, so the cursor's screen position is fetched and
                // mapped into the client area.
                GetCursorPos(&at);
                ScreenToClient(Wnd, &at);
                if (LOWORD(lp) == HTCLIENT && (FDragging >= 0 || EdgeAt(at.x, at.y) >= 0)) {
                    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
                    return TRUE;
                }
                break;
            }
            case WM_LBUTTONDOWN:
                FDragging = EdgeAt(x, y);
                if (FDragging >= 0) {
                    SetCapture(Wnd);
                } else {
                    // A click on a row selects it and gives the grid the keyboard.
                    SetFocus(Wnd);
                    // Client y counts from the window's top, so the title row is subtracted first:
                    // with Top 5, a click at y 40 lies in row 5 + 22 / 18 = 6.
                    const int row = Top + (y - kRowHeight) / kRowHeight;
                    if (y >= kRowHeight && row < FGrid->RowCount()) Select(row);
                }
                return 0;
            // The arrows, Page Up/Down, Home and End move the selection; Tab leaves the grid.
            case WM_GETDLGCODE:
                // Claiming the arrows stops the dialog manager from using them to move between
                // controls, while Tab stays with the dialog manager.
                return DLGC_WANTARROWS;
            case WM_KEYDOWN: {
                const int rows = FGrid->RowCount();
                if (rows == 0) return 0;
                // A page moves one row fewer than the rows in view, and at least one: with 10 rows
                // in view, Page Down moves 9 rows.
                const int page = std::max(VisibleRows() - 1, 1);
                // With nothing selected yet, the first key selects the top row in view.
                const int from = Selected < 0 ? Top : Selected;
                switch (wp) {
                    // With nothing selected, Up and Down select the top row in view instead of
                    // moving away from it.
                    case VK_UP: Select(Selected < 0 ? from : std::max(from - 1, 0)); break;
                    case VK_DOWN: Select(Selected < 0 ? from : std::min(from + 1, rows - 1)); break;
                    case VK_PRIOR: Select(std::max(from - page, 0)); break;
                    case VK_NEXT: Select(std::min(from + page, rows - 1)); break;
                    case VK_HOME: Select(0); break;
                    case VK_END: Select(rows - 1); break;
                    default: break;
                }
                return 0;
            }
            case WM_MOUSEMOVE:
                if (FDragging >= 0) {
                    // The dragged column's width follows the pointer but never goes below 4
                    // pixels; the capture keeps moves coming past the window's edge.
                    Widths[static_cast<std::size_t>(FDragging)] = std::max(x - ColumnLeft(FDragging), 4);
                    Invalidate();
                }
                return 0;
            case WM_LBUTTONUP:
            case WM_CAPTURECHANGED:
                if (FDragging >= 0) {
                    FDragging = -1;
                    // On WM_CAPTURECHANGED the capture is already gone, so only the button-up
                    // releases it.
                    if (msg == WM_LBUTTONUP) ReleaseCapture();
                }
                return 0;
            case WM_VSCROLL:
                ScrollTo(ScrollBarRequest(Wnd, wp, Top, LastTop()));
                return 0;
            case WM_MOUSEWHEEL:
                // One wheel notch of 120 scrolls one row, upward for a forward turn, and
                // SyncScrollBar inside ScrollTo clamps the result.
                ScrollTo(Top - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
                return 0;
            default:
                break;
        }
        return TControlImpl::Handle(msg, wp, lp);
    }
    // The last top row there is: the one that shows the last rows.
    int LastTop() const { return std::max(FGrid->RowCount() - VisibleRows(), 0); }
    // Shows the rows from top on (kept within 0..LastTop by SyncScrollBar).
    void ScrollTo(int top) {
        Top = top;
        SyncScrollBar();
        Invalidate();
    }
    // Selects row and scrolls it into view.
    void Select(int row) {
        Selected = row;
        // Moves Top only as far as needed. With 10 rows in view and Top 0, selecting row 15 gives
        // Top 6; selecting a row above Top makes that row the top.
        ScrollTo(std::clamp(Top, row - VisibleRows() + 1, row));
    }
    int VisibleRows() const {
        RECT r{};
        GetClientRect(Wnd, &r);
        // Counts whole rows below the title, at least 1: a client 200 pixels high holds (200 - 18)
        // / 18 = 10.
        return std::max<int>((r.bottom - kRowHeight) / kRowHeight, 1);
    }
    void SyncScrollBar() {
        const int rows = FGrid->RowCount();
        // Top is clamped before the scroll bar reads it, and this is what keeps ScrollTo's values
        // in range.
        Top = std::clamp(Top, 0, LastTop());
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // The range covers rows 0 through the last and the page is the number of rows in view, so
        // the thumb's position equals Top.
        si.nMax = std::max(rows - 1, 0);
        si.nPage = static_cast<UINT>(VisibleRows());
        si.nPos = Top;
        SetScrollInfo(Wnd, SB_VERT, &si, TRUE);
    }

    // Per-column pixel widths, filled by ApplyColumnWidths and changed by dragging. Widths and the
    // columns can differ in size, and painting stops at the shorter of the two.
    std::vector<int> Widths;
    int Top = 0;
    // The selected row, -1 for none.
    int Selected = -1;

private:
    TDBGrid* FGrid;
    // The column whose right edge is being dragged, or -1 when none is.
    int FDragging = -1;
};

// The cast holds because TDBGrid's constructor attaches a TGridImpl.
TGridImpl* Grid(const TDBGrid* g) { return static_cast<TGridImpl*>(g->Impl()); }

}  // namespace

TDBGrid::TDBGrid(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    Attach<TGridImpl>(this, Win32ParentWindow(parent));
    Impl()->FontSpec = Win32ParentFont(parent);
}

TDBGrid::~TDBGrid() {
    // Detaches from the data source, if there is one, as the grid goes away.
    if (FSource != nullptr) FSource->Detach(this);
}

void TDBGrid::SetDataSource(TDataSource* source) {
    // Setting the same source again does nothing. Otherwise the widths are recomputed, and the
    // data-changed event clears the selection and resyncs the scroll bar.
    if (FSource == source) return;
    if (FSource != nullptr) FSource->Detach(this);
    FSource = source;
    if (FSource != nullptr) FSource->Attach(this);
    ApplyColumnWidths();
    DataChanged(static_cast<int>(TDataEvent::deDataChanged), -1);
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
    FColumns = std::move(columns);
    ApplyColumnWidths();
    Impl()->Invalidate();
}

// Builds Widths from the columns, measuring with the grid's font. A negative column width means
// automatic: the wider of the average character width times FieldSizeChars and the title's text
// width, plus 8. With a 7-pixel average, 10 characters and a 50-pixel title, the width is 78.
void TDBGrid::ApplyColumnWidths() {
    TGridImpl* impl = Grid(this);
    HDC dc = GetDC(impl->Wnd);
    HGDIOBJ old = SelectObject(dc, impl->Font());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Recomputing replaces any widths that were set by dragging.
    impl->Widths.assign(FColumns.size(), 0);
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        int width = FColumns[i].Width;
        if (width < 0) {
            const std::wstring title = Widen(FColumns[i].Title);
            SIZE size{};
            GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &size);
            width = std::max<int>(tm.tmAveCharWidth * FieldSizeChars(FColumns[i]), size.cx) + 8;
        }
        impl->Widths[i] = width;
    }
    SelectObject(dc, old);
    ReleaseDC(impl->Wnd, dc);
    impl->Invalidate();
}

int TDBGrid::ColumnWidth(int col) const {
    const auto& widths = Grid(this)->Widths;
    return col >= 0 && col < static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(col)] : 0;
}

// Opening, and any event not listed, clears the selection; state, scroll, field and post events
// only repaint. Every event ends with a scroll bar resync and a repaint.
void TDBGrid::DataChanged(int event, int) {
    TGridImpl* impl = Grid(this);
    // Returns early when no grid impl is attached.
    if (impl == nullptr) return;
    switch (static_cast<TDataEvent>(event)) {
        case TDataEvent::deStateChanged:
        case TDataEvent::deScrolled:
        case TDataEvent::deFieldChanged:
        case TDataEvent::deRecordPosted:
            break;
        case TDataEvent::deOpened:
            ApplyColumnWidths();
            impl->Selected = -1;
            break;
        default:  // rows added, removed or replaced wholesale; closing: the selection goes
            impl->Selected = -1;
            break;
    }
    impl->SyncScrollBar();
    impl->Invalidate();
}

// Renders only the cell area, without the title row, into a top-down DIB as wide as the client and
// as high as the area below the title. The background and font are set up the same way WM_PAINT
// does. GdiFlush makes sure pending drawing has reached the bits before they are read.
TSnapshot TDBGrid::Snapshot() {
    TGridImpl* impl = Grid(this);
    RECT client{};
    GetClientRect(impl->Wnd, &client);
    const int w = std::max<int>(client.right, 1), h = std::max<int>(client.bottom - kRowHeight, 1);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = TopDownBitmapInfo(w, h);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH back = CreateSolidBrush(impl->Background());
    FillRect(mem, &all, back);
    DeleteObject(back);
    SetBkMode(mem, TRANSPARENT);
    SelectObject(mem, impl->Font());
    impl->PaintCells(mem, w, h);
    GdiFlush();
    // The bitmap is taken out of the memory DC before it is read.
    SelectObject(mem, old);
    TSnapshot shot = SnapshotOfDC(mem, bitmap, w, h);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return shot;
}

// Uses the same coordinates as the snapshot: relative to the area below the title, with rows
// counted from Top.
TRect TDBGrid::CellRect(int row, int col) const { return FromRECT(Grid(this)->CellRect(row, col)); }

int TDBGrid::SelectedRow() const { return Grid(this)->Selected; }

void TDBGrid::Invalidate() { Impl()->Invalidate(); }
