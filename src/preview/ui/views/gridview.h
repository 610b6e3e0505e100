#pragma once
// The preview window's grid (Grid1), shared by the kinds shown as a table (zip listings,
// spreadsheets): a read-only view over a preview::GridModel that a provider fills in one step.
// It finds, prints and sizes its columns from the model's texts, so a table of 100,000 rows
// shows, searches and prints without one item per cell and without measuring every row.
#include "preview/engine/gridtable.h"

#include <QString>
#include <QTableView>

class QPrinter;

class GridView : public QTableView
{
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);

    preview::GridModel *gridModel() const { return m_model; }

    // Shows `table`: the columns sized to their contents, sorted and scrolled to the top as
    // the table asks, no current cell.
    void setTable(preview::GridTable table);

    // Sizes every column to its header and its widest texts, measuring the header, the first
    // rows and the rows holding each column's longest texts rather than every row.
    void sizeColumnsToContents();

    // Find in the grid: a new search starts before the first cell, find-next goes on after the
    // cell of the last match and does not wrap. A match becomes the current cell; returns
    // whether there was one.
    bool findNext(const QString &text, bool newSearch);

    // Prints the shown columns (the row numbers first when shown) with the preview's grid print
    // settings; `title` at the top left when not empty.
    void printTable(QPrinter *printer, const QString &title = {}) const;

private:
    static constexpr int SampledFirstRows = 64;
    static constexpr int SampledLongestRows = 16;

    preview::GridModel *m_model;
    QString m_findText;
    int m_findRow = 0, m_findColumn = -1;
};
