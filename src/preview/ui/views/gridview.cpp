/*
 * Implements the grid over a GridModel. setTable puts a whole table in the model and then sets the
 * row numbers, column widths, sort and position. findNext keeps its search text and last match
 * between calls, so each call goes on from the one before. printTable copies the shown columns,
 * the row numbers and the on-screen widths into a GridPrintTable and hands it to
 * widgets::printGrid.
 */
#include "preview/ui/views/gridview.h"

#include "widgets/gridprinter.h"

#include <QHeaderView>
#include <QPrinter>
#include <QStyleOptionViewItem>

#include <algorithm>

GridView::GridView(QWidget *parent) : QTableView(parent), m_model(new preview::GridModel(this))
{
    setObjectName(QStringLiteral("Grid1"));
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
}

void GridView::setTable(preview::GridTable table)
{
    // Sorting stays off unless the new table names a column in range, so a table with sortColumn
    // -1 keeps the model's order.
    setSortingEnabled(false);
    horizontalHeader()->setSortIndicatorShown(false);
    // These are copied out first because `table` is moved into the model below.
    const int sortColumn = table.sortColumn;
    const bool rowNumbers = table.rowNumbers;
    const int rowNumberWidth = table.rowNumberWidth;
    setSelectionBehavior(table.wholeRowSelection ? SelectRows : SelectItems);
    m_model->setTable(std::move(table));

    verticalHeader()->setVisible(rowNumbers);
    if (rowNumbers && rowNumberWidth > 0) {
        verticalHeader()->setFixedWidth(rowNumberWidth);
    } else {
        // Lifts any fixed width that an earlier table set, so the header can size itself to its
        // numbers.
        verticalHeader()->setMinimumWidth(0);
        verticalHeader()->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    sizeColumnsToContents();
    if (sortColumn >= 0 && sortColumn < m_model->columnCount()) {
        horizontalHeader()->setSortIndicator(sortColumn, Qt::AscendingOrder);
        horizontalHeader()->setSortIndicatorShown(true);
        setSortingEnabled(true); // sorts by the indicator now, and at every header click
    }
    // A new table starts with no current cell, so a selection from the last table does not carry
    // over.
    setCurrentIndex({});
    scrollToTop();
}

void GridView::sizeColumnsToContents()
{
    const int columns = m_model->columnCount(), rows = m_model->rowCount();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int c = 0; c < columns; ++c) {
        // For 100,000 rows this measures about 80 cells per column (up to 16 longest rows plus the
        // first 64), not 100,000. A row in both samples is just measured twice.
        std::vector<int> sample = m_model->longestRows(c, SampledLongestRows);
        for (int r = 0; r < std::min(rows, SampledFirstRows); ++r)
            sample.push_back(r);
        // The header's own hint is the starting width, unless the header is hidden.
        int width = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sectionSizeHint(c);
        for (int r : sample) {
            const QModelIndex index = m_model->index(r, c);
            width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        // Adds one pixel for the grid line when lines are drawn.
        setColumnWidth(c, width + (showGrid() ? 1 : 0));
    }
}

bool GridView::findNext(const QString &text, bool newSearch)
{
    if (newSearch) {
        m_findText = text;
        m_findRow = 0;
        // Column -1 on row 0 puts the start before the first cell, so the first cell can match.
        m_findColumn = -1;
    }
    // An empty text finds nothing and leaves the position as it was.
    if (m_findText.isEmpty())
        return false;
    const QPoint found = m_model->findAfter(m_findText, m_findRow, m_findColumn);
    if (found.x() < 0) {
        // This comes after the last match.
        m_findRow = m_model->rowCount(); // the search has run out
        m_findColumn = -1;
        return false;
    }
    // found holds the column in x and the row in y.
    m_findRow = found.y();
    m_findColumn = found.x();
    setCurrentIndex(m_model->index(found.y(), found.x()));
    return true;
}

void GridView::printTable(QPrinter *printer, const QString &title) const
{
    const preview::GridTable &data = m_model->table();
    QList<int> columns;
    // Hidden columns are left out of the print.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            columns.append(c);
    const bool rowNumbers = !verticalHeader()->isHidden();

    widgets::GridPrintTable table;
    // The column widths below are in screen pixels, so the screen's dpi is passed with them.
    table.screenDpi = logicalDpiX();
    if (!horizontalHeader()->isHidden()) {
        if (rowNumbers)
            table.headers.append(QString());
        for (int c : columns)
            table.headers.append(m_model->headerData(c, Qt::Horizontal).toString());
    }
    // The row numbers are the grid's fixed column: printed as its first column.
    if (rowNumbers) {
        table.columnWidths.append(verticalHeader()->width());
        table.alignments.append(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c : columns) {
        table.columnWidths.append(columnWidth(c));
        // A column with no alignment in the table prints left-aligned.
        table.alignments.append(c < data.columnAlignments.size() ? data.columnAlignments[c] : Qt::AlignLeft);
    }
    table.rows.reserve(m_model->rowCount());
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList row;
        row.reserve(columns.size() + 1);
        if (rowNumbers)
            row.append(QString::number(r + 1));
        for (int c : columns)
            row.append(m_model->cell(r, c));
        table.rows.append(std::move(row));
    }

    widgets::GridPrintSettings settings;
    QFont arial(QStringLiteral("Arial"));
    // 15 pixels at 96 dpi becomes 15 × 72 / 96 = 11.25 points.
    arial.setPointSizeF(15 * 72.0 / 96.0);
    settings.cellFont = settings.headerFont = settings.titleFont = arial;
    settings.title = title;
    settings.headerAreaHeight = 40;
    settings.leftMargin = 40;
    settings.titleSpacing = 40;
    settings.fitToWidth = false;
    settings.repeatHeader = true;
    widgets::printGrid(printer, table, settings);
}
