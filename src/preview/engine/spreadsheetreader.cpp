#include "preview/engine/spreadsheetreader.h"

#include "core/fs/pathcodec.h"

#include <freexl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <thread>
#include <vector>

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
    case FREEXL_CELL_DOUBLE: {
        // As many digits as a double holds, without trailing zeros: 3 for 3.0, 0.1 for 0.1
        // (as QString::number(d, 'g', 15) gives, several times faster on a large sheet).
        char buf[32];
        const auto r =
            std::to_chars(buf, buf + sizeof buf, v.value.double_value, std::chars_format::general, 15);
        return QString::fromLatin1(buf, r.ptr - buf);
    }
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
    // The non-empty cells of each row, so the cells' table is allocated once at its size
    // (growing it cell by cell costs more in fresh pages than reading the sheet).
    std::vector<int> filled(rows, 0);
    FreeXL_CellValue v;
    for (unsigned int r = 0; r < rows; ++r) {
        if ((r & 1023) == 0 && cancelled(cancel))
            return false;
        for (unsigned short c = 0; c < columns; ++c) {
            if (freexl_get_cell_value(book.handle, r, c, &v) != FREEXL_OK || isEmpty(v))
                continue;
            ++filled[r];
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
    // Only the non-empty cells are kept (a sparse table), so far-apart cells cost no more than
    // the cells themselves. The texts are made in as many pieces as there are processors: on a
    // large sheet making them costs more than reading the workbook. FreeXL only reads its
    // tables here.
    const int pieces = std::clamp(used.rows / 4096, 1, std::max(1, int(std::thread::hardware_concurrency())));
    std::vector<size_t> pieceStart(size_t(pieces) + 1, 0);
    for (int piece = 0; piece < pieces; ++piece) {
        const int from = int(qint64(used.rows) * piece / pieces),
                  to = int(qint64(used.rows) * (piece + 1) / pieces);
        size_t n = 0;
        for (int r = from; r < to; ++r)
            n += size_t(filled[size_t(used.firstRow + r)]);
        pieceStart[size_t(piece) + 1] = pieceStart[size_t(piece)] + n;
    }
    // Each piece writes its rows into its own slice, in order: the table comes out sorted by
    // row and column with no joining.
    table.cells.resize(pieceStart.back());
    std::atomic<bool> stopped{false};
    const auto fill = [&](int piece) {
        const int from = int(qint64(used.rows) * piece / pieces),
                  to = int(qint64(used.rows) * (piece + 1) / pieces);
        size_t next = pieceStart[size_t(piece)];
        const size_t end = pieceStart[size_t(piece) + 1];
        FreeXL_CellValue cell;
        for (int r = from; r < to; ++r) {
            if ((r & 1023) == 0 && (cancelled(cancel) || stopped)) {
                stopped = true;
                return;
            }
            for (int c = 0; c < used.columns && next < end; ++c) {
                if (freexl_get_cell_value(book.handle, unsigned(used.firstRow + r),
                                          (unsigned short)(used.firstColumn + c), &cell) != FREEXL_OK ||
                    isEmpty(cell))
                    continue;
                table.cells[next++] = {r, c, cellText(cell)};
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (int piece = 1; piece < pieces; ++piece)
            helpers.emplace_back(fill, piece);
        fill(0);
    }
    if (stopped) {
        table = {};
        return false;
    }
    table.sparseRows = used.rows;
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
