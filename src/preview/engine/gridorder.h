#pragma once

#include "preview/engine/gridtable.h"

#include <vector>

namespace preview {

// The row order a click on a column's header gives: the column's texts upper-cased and
// compared, rows of equal texts in their old order.
std::vector<qsizetype> sortedRowOrder(const QList<QStringList> &rows, int column, Qt::SortOrder order);
// Puts the rows in ascending order of `sortColumn` and marks them so: for a producer off the
// window's thread, so that a large table is not sorted where it would stall the window.
void sortForShowing(GridTable &table);

} // namespace preview
