#pragma once
// Read-only data grid bound to a dataset through a data source.
//
// TDataSource links one dataset to the grids that show it: it listens to the dataset's change
// notifications and tells every bound grid to follow, so the grid always shows the dataset's
// current rows. The grid's columns are fixed by its owner (field name, title, width, alignment;
// a column may be bound to no field). After the grid has drawn a cell's ordinary content it
// raises OnDrawColumnCell with the cell rectangle, the column and a canvas; during that call the
// dataset's current row is the row being drawn, so the handler reads the row's values through
// the dataset's fields as usual.
#include <functional>
#include <string>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Control.h"
#include "ui/Picture.h"

class TMemDataSet;
class TDBGrid;

class TDataSource {
public:
    explicit TDataSource(std::string name = {});
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    void SetDataSet(TMemDataSet* dataSet);
    TMemDataSet* DataSet() const { return FDataSet; }
    const std::string& Name() const { return FName; }

private:
    friend class TDBGrid;
    void Attach(TDBGrid* grid);
    void Detach(TDBGrid* grid);
    std::string FName;
    TMemDataSet* FDataSet = nullptr;
    int FListenerId = 0;
    std::vector<TDBGrid*> FGrids;
};

struct TColumn {
    std::string FieldName;  // empty: bound to no field
    std::string Title;
    int Width = -1;         // -1: from the field's size
    TAlignment Alignment = TAlignment::taLeftJustify;
};

// Drawing state of a cell.
enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

class TDBGrid : public TControl {
public:
    // (sender, cell rectangle, data column index, column, state, canvas)
    using TDrawColumnCellEvent = std::function<void(TObject* sender, const TRect& rect, int dataCol,
                                                    const TColumn& column, TGridDrawState state, TCanvas& canvas)>;

    TDBGrid(TWinControl* parent, const std::string& name);
    ~TDBGrid() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return FSource; }
    TMemDataSet* DataSet() const;
    void SetColumns(std::vector<TColumn> columns);
    const std::vector<TColumn>& Columns() const { return FColumns; }
    int ColumnWidth(int col) const;
    TDrawColumnCellEvent OnDrawColumnCell;

    // Rows shown (0 while the dataset is closed).
    int RowCount() const;
    // The text shown in a cell.
    std::string CellText(int row, int col) const;
    // The cells as a person sees them (the area below the title row), and where a cell lies in
    // that picture.
    TSnapshot Snapshot();
    TRect CellRect(int row, int col) const;

    // The row the user selected with the mouse or the keys, -1 when none; new rows (opening,
    // appending, closing) clear it.
    int SelectedRow() const;

    // Draws the cells again at the next paint (the owner's drawing shows other state now).
    void Invalidate();

    // Called by the data source when the dataset changes.
    void DataChanged(int event, int row);

private:
    // Width of a column whose width follows its field: as wide as the field's text (its size in
    // characters) or its title, whichever is wider.
    int FieldSizeChars(const TColumn& column) const;
    void ApplyColumnWidths();
    TDataSource* FSource = nullptr;
    std::vector<TColumn> FColumns;
};

// While alive, makes `row` (0-based) the current row of a dataset in browse state, for reading
// its fields; the cursor is put back afterwards. Does nothing in other states.
class TRowScope {
public:
    TRowScope(TMemDataSet* dataSet, int row);
    ~TRowScope();
    TRowScope(const TRowScope&) = delete;
    TRowScope& operator=(const TRowScope&) = delete;
    bool Valid() const { return FValid; }

private:
    TMemDataSet* FDataSet;
    void* FSaved = nullptr;
    bool FValid = false;
    bool FSwapped = false;
};
