#pragma once
// Read-only data grid bound to a dataset through a data source.
//
// TDataSource links one dataset to the grids that show it: it listens to the dataset's change
// notifications and tells every bound grid to follow, so the grid always shows the dataset's
// current rows. The grid's columns are fixed by its owner (field name, title, width, alignment;
// a column may be bound to no field). After the grid has drawn a cell's ordinary content it
// raises OnDrawColumnCell with the cell rectangle, the column and a painter; during that call the
// dataset's current row is the row being drawn, so the handler reads the row's values through
// the dataset's fields as usual.
#include <QAbstractTableModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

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
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// Drawing state of a cell.
enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

class TDBGrid : public QTableView {
public:
    // (sender, cell rectangle, data column index, column, state, painter)
    using TDrawColumnCellEvent =
        std::function<void(QObject* sender, const QRect& rect, int dataCol, const TColumn& column, TGridDrawState state,
                           QPainter& canvas)>;

    TDBGrid(QWidget* parent, const std::string& name);
    ~TDBGrid() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return FSource; }
    void SetColumns(std::vector<TColumn> columns);
    const std::vector<TColumn>& Columns() const { return FColumns; }
    TDrawColumnCellEvent OnDrawColumnCell;

    // Rows shown (0 while the dataset is closed).
    int RowCount() const;
    // The text shown in a cell.
    std::string CellText(int row, int col) const;
    // The cells as a person sees them (the grid's viewport painted into an image), and where a
    // cell lies in that image.
    QImage Snapshot();
    QRect CellRect(int row, int col) const;

    // Called by the data source when the dataset changes.
    void DataChanged(int event, int row);

private:
    class TModel;
    class TDelegate;
    friend class TModel;
    friend class TDelegate;
    void ApplyColumnWidths();
    TDataSource* FSource = nullptr;
    std::vector<TColumn> FColumns;
    TModel* FModel;
    TDelegate* FDelegate;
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
