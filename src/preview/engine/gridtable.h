#pragma once
// The preview's grid as data: a table of texts that a provider builds in one piece (a zip
// listing, a spreadsheet's used range) and hands over in one step, and the table model the
// grid view shows it through. A dense table keeps one list of texts per row, so a listing of
// 100,000 entries costs no more than its strings; a sparse one keeps only its non-empty cells,
// so a sheet with two far-apart cells costs two cells, not the rectangle between them.
#include <QAbstractTableModel>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace preview {

// One non-empty cell of a sparse table.
struct GridCell
{
    int row = 0;
    int column = 0;
    QString text;
};

struct GridTable
{
    QStringList headers;                   // the column titles (the fixed row)
    QList<QStringList> rows;               // the cell texts of each row; missing cells read as empty
    QList<Qt::Alignment> columnAlignments; // per column; missing ones align left
    Qt::Alignment headerAlignment = Qt::AlignLeft;
    // A fixed column numbering the rows from 1, `rowNumberWidth` pixels wide (0: as wide as
    // its numbers need).
    bool rowNumbers = false;
    int rowNumberWidth = 0;
    // Shown sorted by this column (ascending) with a sort indicator, and sorted again at a
    // click on a column's header; -1: shown in the given order and not sortable.
    int sortColumn = -1;
    // The rows are already in the order sorting by `sortColumn` gives (sortForShowing), so
    // showing them sorts nothing on the window's thread.
    bool inSortOrder = false;
    bool wholeRowSelection = false;
    // The sparse form, used in place of `rows` when `rows` is empty: `sparseRows` rows of which
    // only the non-empty cells are kept, sorted by row and then column. Not sortable.
    std::vector<GridCell> cells;
    int sparseRows = 0;
};

class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `table` in place of the one before (one reset, however many rows).
    void setTable(GridTable table);
    void clear() { setTable({}); }
    const GridTable &table() const { return m_table; }
    // The text of a cell; empty outside the table.
    QString cell(int row, int column) const;
    // How many cell texts the table holds (a sparse table: its non-empty cells only).
    qsizetype storedCells() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Every column sorts as text with case ignored (both texts upper-cased, then compared);
    // rows of equal texts keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The first cell after (row, column), row by row, whose text holds `text` with case
    // ignored; (-1, -1) when none. Start at (0, -1) to search from the first cell. The headers
    // and row numbers are not searched.
    QPoint findAfter(const QString &text, int row, int column) const;

    // Up to `count` rows holding the longest texts of a column, longest first: the rows that
    // decide its width, found without measuring every row.
    std::vector<int> longestRows(int column, int count) const;

private:
    bool sparse() const { return m_table.rows.isEmpty() && m_table.sparseRows > 0; }
    std::vector<GridCell>::const_iterator sparseAt(int row, int column) const;

    GridTable m_table;
    int m_columns = 0;
    int m_inOrderColumn = -1; // the column whose ascending order the rows are in, if any
    // A sparse table's longest rows of every column, found in one pass over its cells at the
    // first call (the view asks for each column in turn).
    mutable std::vector<std::vector<int>> m_longest;
    mutable int m_longestCount = -1;
};

} // namespace preview
