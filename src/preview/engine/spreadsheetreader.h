#pragma once
// The used range of a workbook's first worksheet as a grid table, read with FreeXL (which reads
// .xls files directly, with no spreadsheet application). FreeXL cannot tell which sheet was
// active when the workbook was saved, so the first one is shown. Its dimensions count from A1,
// so the used range is found by scanning for the non-empty cells.
#include "core/job/job.h"
#include "preview/engine/gridtable.h"

#include <QString>

namespace preview {

// The letters of the column at `index` from 0: A..Z, then AA, AB.. AZ, BA.. (26 is AA, 51 AZ,
// 52 BA, 701 ZZ, 702 AAA).
QString columnLetters(int index);

struct UsedRange
{
    int firstRow = 0, firstColumn = 0, rows = 0, columns = 0; // rows == 0: the sheet is empty
};

// Reads the first worksheet of the workbook at `path` into `table`: the column letters as
// headers, the rows numbered from 1, the used range's non-empty values as text in the table's
// sparse form, its top left value in row 0, column 0. False when the file is no workbook FreeXL reads (or
// `cancel` was set).
bool ReadSpreadsheet(const QString &path, GridTable &table, UsedRange *range = nullptr,
                     const std::atomic<bool> *cancel = nullptr);

// Reads a workbook off the user-interface thread (run it with core::JobRunner).
class SpreadsheetJob : public core::Job
{
public:
    explicit SpreadsheetJob(QString path) : m_path(std::move(path)) {}
    void run();
    // The table once the job has finished.
    GridTable takeTable() { return std::move(m_table); }

private:
    QString m_path;
    GridTable m_table;
};

} // namespace preview
