// The toolkit-free part of the grid: the data source, the row cursor for drawing, the cells' texts.
#include "ui/DBGrid.h"

#include <algorithm>

#include "db/MemDataSet.h"

// ---- TRowScope ----

TRowScope::TRowScope(TMemDataSet* dataSet, int row) : FDataSet(dataSet) {
    if (FDataSet == nullptr || !FDataSet->Active()) return;
    TVirtualData& data = FDataSet->Data();
    // The row is 0-based and the order is 1-based, so row 0 asks for order 1; a row outside the
    // data gives null, and the scope stays invalid without moving the cursor.
    TItemHeader* item = data.ItemByOrder(row + 1);
    if (item == nullptr) return;
    if (FDataSet->State() != TDataSetState::dsBrowse) {
        // The row being appended or edited is read through its edit buffer; other rows cannot
        // be shown until it is posted.
        FValid = false;
        return;
    }
    // The current item is saved only in browse state. The destructor restores it only when it was
    // really changed, so a scope on the row that is already current leaves the cursor alone.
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
    // The listener is removed first, so the dataset no longer calls a lambda that holds this
    // destroyed source.
    SetDataSet(nullptr);
    // The loop runs over a copy, so it is unaffected if a grid's SetDataSource changes FGrids.
    for (TDBGrid* g : std::vector<TDBGrid*>(FGrids)) g->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TMemDataSet* dataSet) {
    // Rebinding the same dataset is a no-op and sends the grids no notification.
    if (dataSet == FDataSet) return;
    if (FDataSet != nullptr) FDataSet->RemoveListener(FListenerId);
    FDataSet = dataSet;
    FListenerId = 0;
    if (FDataSet != nullptr) {
        FListenerId = FDataSet->AddListener([this](TMemDataSet&, TDataEvent event, int row) {
            for (TDBGrid* g : FGrids) g->DataChanged(static_cast<int>(event), row);
        });
    }
    // After any change of dataset, including to null, each grid gets deDataChanged with row -1 and
    // reloads.
    for (TDBGrid* g : FGrids) g->DataChanged(static_cast<int>(TDataEvent::deDataChanged), -1);
}

void TDataSource::Attach(TDBGrid* grid) {
    // A grid attached twice is listed once.
    if (std::find(FGrids.begin(), FGrids.end(), grid) == FGrids.end()) FGrids.push_back(grid);
}

void TDataSource::Detach(TDBGrid* grid) { FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), grid), FGrids.end()); }

// ---- TDBGrid ----

TMemDataSet* TDBGrid::DataSet() const { return FSource != nullptr ? FSource->DataSet() : nullptr; }

int TDBGrid::RowCount() const {
    TMemDataSet* ds = DataSet();
    return ds != nullptr && ds->Active() ? ds->RecordCount() : 0;
}

int TDBGrid::FieldSizeChars(const TColumn& column) const {
    // Without a dataset, field name or matching field the width is 10 characters; a field size
    // below 1 counts as 1.
    int chars = 10;
    TMemDataSet* ds = DataSet();
    if (ds != nullptr && !column.FieldName.empty()) {
        if (TField* f = ds->FindField(column.FieldName)) chars = std::max(f->Size(), 1);
    }
    return chars;
}

std::string TDBGrid::CellText(int row, int col) const {
    if (col < 0 || col >= static_cast<int>(FColumns.size())) return {};
    const TColumn& column = FColumns[static_cast<std::size_t>(col)];
    if (column.FieldName.empty()) return {};
    TMemDataSet* ds = DataSet();
    // The scope makes the field read below return this row's value; outside browse state or past
    // the last row the cell is empty.
    TRowScope scope(ds, row);
    if (!scope.Valid()) return {};
    TField* field = ds->FindField(column.FieldName);
    return field != nullptr ? field->AsString() : std::string();
}
