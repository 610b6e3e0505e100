#include "preview/engine/gridorder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace preview {

std::vector<qsizetype> sortedRowOrder(const QList<QStringList> &rows, int column, Qt::SortOrder order)
{
    const qsizetype n = rows.size();
    QStringList keys;
    keys.reserve(n);
    for (const QStringList &row : rows)
        keys.append(column < row.size() ? row[column].toUpper() : QString());
    std::vector<qsizetype> sorted(size_t(n), 0);
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](qsizetype a, qsizetype b) {
        return order == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    return sorted;
}

void sortForShowing(GridTable &table)
{
    if (table.sortColumn < 0 || table.rows.isEmpty())
        return;
    const std::vector<qsizetype> order = sortedRowOrder(table.rows, table.sortColumn, Qt::AscendingOrder);
    QList<QStringList> rows;
    rows.reserve(table.rows.size());
    for (qsizetype from : order)
        rows.append(std::move(table.rows[from]));
    table.rows = std::move(rows);
    table.inSortOrder = true;
}

} // namespace preview
