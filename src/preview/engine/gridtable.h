#pragma once
// The preview's grid as data: a table of texts that a provider builds in one piece (a zip
// listing, a spreadsheet's used range) and hands over in one step, and the table model the
// grid view shows it through. One row is one list of texts, so a listing of 100,000 entries
// costs no more than its strings.
#include <QAbstractTableModel>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace preview {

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
    bool wholeRowSelection = false;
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
    GridTable m_table;
    int m_columns = 0;
};

} // namespace preview
