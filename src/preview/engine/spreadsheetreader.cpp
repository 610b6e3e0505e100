#include "preview/engine/spreadsheetreader.h"

#include "core/fs/pathcodec.h"

#include <freexl.h>

#include <memory>

namespace preview {

QString columnLetters(int index)
{
    QString letters;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

namespace {

struct Workbook
{
    const void *handle = nullptr;
    ~Workbook()
    {
        if (handle)
            freexl_close(handle);
    }
};

QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // As many digits as a double holds, without trailing zeros: 3 for 3.0, 0.1 for 0.1.
        return QString::number(v.value.double_value, 'g', 15);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default:
        return {};
    }
}

bool isEmpty(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE:
        return false;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return !v.value.text_value || !*v.value.text_value;
    default:
        return true;
    }
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

bool ReadSpreadsheet(const QString &path, GridTable &table, UsedRange *range, const std::atomic<bool> *cancel)
{
    table = {};
    Workbook book;
    if (freexl_open(core::encodePath(path).constData(), &book.handle) != FREEXL_OK)
        return false;
    unsigned int sheets = 0;
    if (freexl_get_info(book.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 ||
        freexl_select_active_worksheet(book.handle, 0) != FREEXL_OK)
        return false;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book.handle, &rows, &columns) != FREEXL_OK)
        return false;

    // The dimensions run from A1 to the last cell written: the used range is what holds values.
    int top = -1, bottom = -1, left = int(columns), right = -1;
    FreeXL_CellValue v;
    for (unsigned int r = 0; r < rows; ++r) {
        if ((r & 1023) == 0 && cancelled(cancel))
            return false;
        for (unsigned short c = 0; c < columns; ++c) {
            if (freexl_get_cell_value(book.handle, r, c, &v) != FREEXL_OK || isEmpty(v))
                continue;
            if (top < 0)
                top = int(r);
            bottom = int(r);
            left = std::min(left, int(c));
            right = std::max(right, int(c));
        }
    }

    UsedRange used;
    if (top >= 0)
        used = {top, left, bottom - top + 1, right - left + 1};
    for (int c = 0; c < used.columns; ++c)
        table.headers << columnLetters(c);
    table.rows.reserve(used.rows);
    for (int r = 0; r < used.rows; ++r) {
        if ((r & 1023) == 0 && cancelled(cancel))
            return false;
        QStringList row;
        row.reserve(used.columns);
        for (int c = 0; c < used.columns; ++c) {
            const bool ok = freexl_get_cell_value(book.handle, unsigned(used.firstRow + r),
                                                  (unsigned short)(used.firstColumn + c), &v) == FREEXL_OK;
            row << (ok ? cellText(v) : QString());
        }
        // Trailing empty cells read as empty anyway; keeping them out keeps the table small.
        while (!row.isEmpty() && row.constLast().isEmpty())
            row.removeLast();
        table.rows << row;
    }
    table.headerAlignment = Qt::AlignHCenter;
    table.rowNumbers = true;
    table.rowNumberWidth = 60;
    table.sortColumn = -1;
    table.wholeRowSelection = false;
    if (range)
        *range = used;
    return true;
}

void SpreadsheetJob::run()
{
    begin();
    const bool ok = ReadSpreadsheet(m_path, m_table, nullptr, &cancelFlag());
    finish(ok || isCancelled() ? QString() : QStringLiteral("not a workbook"));
}

} // namespace preview
