/*
 * Shows a dataset as a read-only Qt table. TModel answers the view's questions by asking the
 * TDBGrid for its rows, columns and cell text. TDelegate draws each cell the standard way and then
 * passes a TQtCanvas to OnDrawColumnCell. Once attached to a TDataSource, the grid receives
 * DataChanged events and turns them into a model reset, a single-row update or a repaint. Column
 * widths are applied again whenever the columns or the opened data may have changed.
 */
#include "ui/DBGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

#include "db/MemDataSet.h"
#include "ui/qt/QtControl.h"

namespace {

Qt::Alignment ToQtAlignment(TAlignment a) {
    switch (a) {
        // Only centre and right map to their own alignment; any other value is drawn left-aligned.
        case TAlignment::taCenter: return Qt::AlignHCenter;
        case TAlignment::taRightJustify: return Qt::AlignRight;
        default: return Qt::AlignLeft;
    }
}

// The canvas of a cell: a painter whose pen, brush and font the owner's drawing changes.
class TQtCanvas : public TCanvas {
public:
    // The canvas holds a reference to the painter and is valid only during one paint call. Brush
    // and pen changes go straight to the painter, while the text colour is kept apart because
    // drawing text uses the pen.
    explicit TQtCanvas(QPainter& painter) : FPainter(painter) {}
    void SetBrushColor(TColor color) override { FPainter.setBrush(ToQColor(color)); }
    void SetPenColor(TColor color) override { FPainter.setPen(ToQColor(color)); }
    void SetFontColor(TColor color) override { FTextColor = ToQColor(color); }
    void SetFontSize(int points) override {
        QFont font = FPainter.font();
        font.setPixelSize(PointsToPixels(points));
        FPainter.setFont(font);
    }
    void SetFontBold(bool bold) override {
        QFont font = FPainter.font();
        font.setBold(bold);
        FPainter.setFont(font);
    }
    void TextCentered(const TRect& r, const std::string& text) override {
        // The pen is saved and restored, so switching it to the text colour does not change the
        // outline colour used by a later Rectangle.
        FPainter.save();
        FPainter.setPen(FTextColor);
        FPainter.drawText(ToQRect(r), Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(text));
        FPainter.restore();
    }
    void Rectangle(const TRect& r) override {
        // A one-pixel outline drawn from Left to Right - 1 covers the rectangle's last pixels.
        FPainter.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    }
    void Draw(int x, int y, const TPicture& picture) override {
        // A picture without data draws nothing.
        if (picture.Data() != nullptr) FPainter.drawPixmap(QPoint(x, y), picture.Data()->Pixmap);
    }
    void TextRect(const TRect& clip, int x, int y, const std::string& text) override {
        FPainter.save();
        FPainter.setPen(FTextColor);
        // This narrows the existing clip rather than replacing it, so the text stays within the
        // cell as well.
        FPainter.setClipRect(ToQRect(clip), Qt::IntersectClip);
        // The text box runs from (x, y) to the clip's right and bottom edges: with x 10 and Right
        // 100 it is 90 wide.
        FPainter.drawText(QRect(x, y, clip.Right - x, clip.Bottom - y), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          QString::fromStdString(text));
        FPainter.restore();
    }

private:
    QPainter& FPainter;
    QColor FTextColor{Qt::black};
};

// The grid's model: rows of the dataset, columns of the grid.
class TModel : public QAbstractTableModel {
public:
    TModel(QObject* parent, TDBGrid* grid) : QAbstractTableModel(parent), FGrid(grid) {}

    // A valid parent would mean a child level, which the model does not have, so the table stays
    // flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FGrid->RowCount(); }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(FGrid->Columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const TColumn& column = FGrid->Columns()[static_cast<std::size_t>(index.column())];
        // The column's horizontal alignment is combined with vertical centring; any role other
        // than display text returns nothing, leaving the style's defaults.
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ToQtAlignment(column.Alignment) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        return QString::fromStdString(FGrid->CellText(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal headers within the column range have data, and the vertical header is
        // hidden anyway.
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount({})) return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(FGrid->Columns()[static_cast<std::size_t>(section)].Title);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Cells can be selected but, lacking ItemIsEditable, never edited.
        return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
    }
    void Reset() {
        // An empty reset makes the view ask for every count and value again; it is used when rows
        // or columns change wholesale.
        beginResetModel();
        endResetModel();
    }
    void RowChanged(int row) {
        // A row outside the current count is ignored, and a valid row is refreshed across all of
        // its columns.
        if (row < 0 || row >= rowCount({})) return;
        emit dataChanged(index(row, 0), index(row, columnCount({}) - 1));
    }

private:
    TDBGrid* FGrid;
};

// The delegate: ordinary drawing, then the owner's drawing event.
class TDelegate : public QStyledItemDelegate {
public:
    TDelegate(QObject* parent, TDBGrid* grid) : QStyledItemDelegate(parent), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Without a handler, the cell keeps only the standard drawing.
        if (!FGrid->OnDrawColumnCell) return;
        TGridDrawState state = 0;
        if (option.state & QStyle::State_Selected) state |= gdSelected;
        if (option.state & QStyle::State_HasFocus) state |= gdFocused;
        const int col = index.column();
        TRowScope scope(FGrid->DataSet(), index.row());
        // If the scope is not valid, the owner's drawing is skipped but the standard drawing done
        // above stays.
        if (!scope.Valid()) return;
        // The owner's changes to pen, brush and font are undone afterwards, so they cannot spill
        // into the next cell; each cell starts from a black pen and no brush.
        painter->save();
        painter->setPen(QPen(Qt::black));
        painter->setBrush(Qt::NoBrush);
        TQtCanvas canvas(*painter);
        FGrid->OnDrawColumnCell(FGrid, FromQRect(option.rect), col, FGrid->Columns()[static_cast<std::size_t>(col)],
                                state, canvas);
        painter->restore();
    }

private:
    TDBGrid* FGrid;
};

class TQtGrid : public QTableView {
public:
    // The view owns both the model and the delegate as child objects. Rows are a fixed 18 pixels
    // high with no row header, selection takes one whole row, editing is off, and columns can be
    // resized by the user down to 4 pixels.
    TQtGrid(QWidget* parent, TDBGrid* owner) : QTableView(parent), Model(new TModel(this, owner)) {
        setModel(Model);
        setItemDelegate(new TDelegate(this, owner));
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameShape(QFrame::NoFrame);
        setShowGrid(true);
        setWordWrap(false);
        verticalHeader()->setVisible(false);
        verticalHeader()->setDefaultSectionSize(18);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setMinimumSectionSize(4);
        horizontalHeader()->setStretchLastSection(false);
        horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    TModel* Model;
};

// The cast is unchecked and returns null when the control has no widget; only DataChanged checks
// for that.
TQtGrid* View(const TDBGrid* g) { return static_cast<TQtGrid*>(QtWidget(g)); }

}  // namespace

TDBGrid::TDBGrid(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    auto* w = new TQtGrid(QtParentWidget(parent), this);
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
}

TDBGrid::~TDBGrid() {
    // Detaching here keeps the source from notifying a grid that no longer exists.
    if (FSource != nullptr) FSource->Detach(this);
}

void TDBGrid::SetDataSource(TDataSource* source) {
    // Setting the same source again returns early, with no reset; otherwise the old source is
    // detached before the new one is attached.
    if (FSource == source) return;
    if (FSource != nullptr) FSource->Detach(this);
    FSource = source;
    if (FSource != nullptr) FSource->Attach(this);
    View(this)->Model->Reset();
    ApplyColumnWidths();
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
    FColumns = std::move(columns);
    View(this)->Model->Reset();
    ApplyColumnWidths();
}

void TDBGrid::ApplyColumnWidths() {
    TQtGrid* view = View(this);
    const QFontMetrics metrics = view->fontMetrics();
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        int width = FColumns[i].Width;
        // A negative width means the column sizes itself: the wider of the field's expected
        // characters and the title, plus 8 pixels. With an average character of 7 px, 10
        // characters and a 50 px title, that gives max(70, 50)+8 = 78.
        if (width < 0) {
            width = std::max(metrics.averageCharWidth() * FieldSizeChars(FColumns[i]),
                             metrics.horizontalAdvance(QString::fromStdString(FColumns[i].Title))) + 8;
        }
        view->setColumnWidth(static_cast<int>(i), width);
    }
}

int TDBGrid::ColumnWidth(int col) const { return View(this)->columnWidth(col); }

void TDBGrid::DataChanged(int event, int row) {
    TQtGrid* view = View(this);
    if (view == nullptr) return;
    // Field edits and posted records touch one row, scrolling and state changes only need the
    // cells redrawn, opening may bring new fields and so recomputes widths, and everything else
    // resets the model.
    switch (static_cast<TDataEvent>(event)) {
        case TDataEvent::deFieldChanged:
        case TDataEvent::deRecordPosted:
            view->Model->RowChanged(row);
            break;
        case TDataEvent::deScrolled:
        case TDataEvent::deStateChanged:
            view->viewport()->update();
            break;
        case TDataEvent::deOpened:
            view->Model->Reset();
            ApplyColumnWidths();
            break;
        default:  // rows added, removed or replaced wholesale; closing
            view->Model->Reset();
            break;
    }
}

// Only the viewport is grabbed, so the snapshot shows the cells without the header.
TSnapshot TDBGrid::Snapshot() { return SnapshotOf(View(this)->viewport()->grab().toImage()); }

TRect TDBGrid::CellRect(int row, int col) const {
    TQtGrid* view = View(this);
    // The rectangle is in viewport coordinates; an index outside the model gives an empty
    // rectangle.
    return FromQRect(view->visualRect(view->Model->index(row, col)));
}

void TDBGrid::Invalidate() { View(this)->viewport()->update(); }

int TDBGrid::SelectedRow() const {
    const QModelIndexList rows = View(this)->selectionModel()->selectedRows();
    // With single selection there is at most one selected row; -1 means none.
    return rows.isEmpty() ? -1 : rows.front().row();
}
