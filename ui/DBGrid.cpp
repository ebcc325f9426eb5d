#include "ui/DBGrid.h"

#include <QHeaderView>
#include <QImage>
#include <algorithm>

#include "db/MemDataSet.h"

// ---- TRowScope ----

TRowScope::TRowScope(TMemDataSet* dataSet, int row) : FDataSet(dataSet) {
    if (FDataSet == nullptr || !FDataSet->Active()) return;
    TVirtualData& data = FDataSet->Data();
    TItemHeader* item = data.ItemByOrder(row + 1);
    if (item == nullptr) return;
    if (FDataSet->State() != TDataSetState::dsBrowse) {
        // The row being appended or edited is read through its edit buffer; other rows cannot
        // be shown until it is posted.
        FValid = false;
        return;
    }
    FSaved = data.CurrentItem();
    if (item != FSaved) {
        data.SetCurrentItem(item);
        FSwapped = true;
    }
    FValid = true;
}

TRowScope::~TRowScope() {
    if (FSwapped) FDataSet->Data().SetCurrentItem(static_cast<TItemHeader*>(FSaved));
}

// ---- TDataSource ----

TDataSource::TDataSource(std::string name) : FName(std::move(name)) {}

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    for (TDBGrid* g : std::vector<TDBGrid*>(FGrids)) g->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TMemDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (FDataSet != nullptr) FDataSet->RemoveListener(FListenerId);
    FDataSet = dataSet;
    FListenerId = 0;
    if (FDataSet != nullptr) {
        FListenerId = FDataSet->AddListener([this](TMemDataSet&, TDataEvent event, int row) {
            for (TDBGrid* g : FGrids) g->DataChanged(static_cast<int>(event), row);
        });
    }
    for (TDBGrid* g : FGrids) g->DataChanged(static_cast<int>(TDataEvent::deDataChanged), -1);
}

void TDataSource::Attach(TDBGrid* grid) {
    if (std::find(FGrids.begin(), FGrids.end(), grid) == FGrids.end()) FGrids.push_back(grid);
}

void TDataSource::Detach(TDBGrid* grid) { FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), grid), FGrids.end()); }

// ---- the grid's model: rows of the dataset, columns of the grid ----

class TDBGrid::TModel : public QAbstractTableModel {
public:
    explicit TModel(TDBGrid* grid) : QAbstractTableModel(grid), FGrid(grid) {}

    TMemDataSet* DataSet() const { return FGrid->FSource ? FGrid->FSource->DataSet() : nullptr; }

    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid()) return 0;
        TMemDataSet* ds = DataSet();
        return ds != nullptr && ds->Active() ? ds->RecordCount() : 0;
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(FGrid->FColumns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const TColumn& column = FGrid->FColumns[static_cast<std::size_t>(index.column())];
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        return QString::fromStdString(FGrid->CellText(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount({})) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(FGrid->FColumns[static_cast<std::size_t>(section)].Title);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    void RowChanged(int row) {
        if (row < 0 || row >= rowCount({})) return;
        emit dataChanged(index(row, 0), index(row, columnCount({}) - 1));
    }

private:
    TDBGrid* FGrid;
};

// ---- the delegate: ordinary drawing, then the owner's drawing event ----

class TDBGrid::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!FGrid->OnDrawColumnCell) return;
        TGridDrawState state = 0;
        if (option.state & QStyle::State_Selected) state |= gdSelected;
        if (option.state & QStyle::State_HasFocus) state |= gdFocused;
        const int col = index.column();
        TRowScope scope(FGrid->FModel->DataSet(), index.row());
        if (!scope.Valid()) return;
        painter->save();
        painter->setPen(QPen(Qt::black));
        painter->setBrush(Qt::NoBrush);
        FGrid->OnDrawColumnCell(FGrid, option.rect, col, FGrid->FColumns[static_cast<std::size_t>(col)], state, *painter);
        painter->restore();
    }

private:
    TDBGrid* FGrid;
};

// ---- TDBGrid ----

TDBGrid::TDBGrid(QWidget* parent, const std::string& name)
    : QTableView(parent), FModel(new TModel(this)), FDelegate(new TDelegate(this)) {
    setObjectName(QString::fromStdString(name));
    setModel(FModel);
    setItemDelegate(FDelegate);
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

TDBGrid::~TDBGrid() {
    if (FSource != nullptr) FSource->Detach(this);
}

void TDBGrid::SetDataSource(TDataSource* source) {
    if (FSource == source) return;
    if (FSource != nullptr) FSource->Detach(this);
    FSource = source;
    if (FSource != nullptr) FSource->Attach(this);
    FModel->Reset();
    ApplyColumnWidths();
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
    FColumns = std::move(columns);
    FModel->Reset();
    ApplyColumnWidths();
}

void TDBGrid::ApplyColumnWidths() {
    TMemDataSet* ds = FModel->DataSet();
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        int width = FColumns[i].Width;
        if (width < 0) {
            // As wide as the field's text (its size in characters) or its title, whichever is wider.
            int chars = 10;
            if (ds != nullptr && !FColumns[i].FieldName.empty()) {
                if (TField* f = ds->FindField(FColumns[i].FieldName)) chars = std::max(f->Size(), 1);
            }
            width = std::max(fontMetrics().averageCharWidth() * chars,
                             fontMetrics().horizontalAdvance(QString::fromStdString(FColumns[i].Title))) + 8;
        }
        setColumnWidth(static_cast<int>(i), width);
    }
}

int TDBGrid::RowCount() const { return FModel->rowCount({}); }

std::string TDBGrid::CellText(int row, int col) const {
    if (col < 0 || col >= static_cast<int>(FColumns.size())) return {};
    const TColumn& column = FColumns[static_cast<std::size_t>(col)];
    if (column.FieldName.empty()) return {};
    TMemDataSet* ds = FModel->DataSet();
    TRowScope scope(ds, row);
    if (!scope.Valid()) return {};
    TField* field = ds->FindField(column.FieldName);
    return field != nullptr ? field->AsString() : std::string();
}

void TDBGrid::DataChanged(int event, int row) {
    switch (static_cast<TDataEvent>(event)) {
        case TDataEvent::deFieldChanged:
        case TDataEvent::deRecordPosted:
            FModel->RowChanged(row);
            break;
        case TDataEvent::deScrolled:
        case TDataEvent::deStateChanged:
            viewport()->update();
            break;
        case TDataEvent::deOpened:
            FModel->Reset();
            ApplyColumnWidths();
            break;
        default:  // rows added, removed or replaced wholesale; closing
            FModel->Reset();
            break;
    }
}

QImage TDBGrid::Snapshot() { return viewport()->grab().toImage(); }

QRect TDBGrid::CellRect(int row, int col) const { return visualRect(FModel->index(row, col)); }
