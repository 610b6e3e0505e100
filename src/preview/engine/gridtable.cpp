#include "preview/engine/gridtable.h"

#include "preview/engine/gridorder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace preview {

void GridModel::setTable(GridTable table)
{
    beginResetModel();
    m_table = std::move(table);
    m_inOrderColumn = m_table.inSortOrder ? m_table.sortColumn : -1;
    qsizetype columns = m_table.headers.size();
    for (const QStringList &row : std::as_const(m_table.rows))
        columns = std::max(columns, row.size());
    if (sparse())
        for (const GridCell &c : m_table.cells)
            columns = std::max(columns, qsizetype(c.column) + 1);
    m_columns = int(columns);
    m_longest.clear();
    m_longestCount = -1;
    endResetModel();
}

std::vector<GridCell>::const_iterator GridModel::sparseAt(int row, int column) const
{
    return std::lower_bound(
        m_table.cells.begin(), m_table.cells.end(), std::pair(row, column),
        [](const GridCell &c, const std::pair<int, int> &at) { return std::pair(c.row, c.column) < at; });
}

QString GridModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    if (sparse()) {
        const auto at = sparseAt(row, column);
        return at != m_table.cells.end() && at->row == row && at->column == column ? at->text : QString();
    }
    const QStringList &r = m_table.rows[row];
    return column < r.size() ? r[column] : QString();
}

qsizetype GridModel::storedCells() const
{
    if (sparse())
        return qsizetype(m_table.cells.size());
    qsizetype n = 0;
    for (const QStringList &row : m_table.rows)
        n += row.size();
    return n;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sparse() ? m_table.sparseRows : int(m_table.rows.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const int c = index.column();
        const Qt::Alignment a =
            c < m_table.columnAlignments.size() ? m_table.columnAlignments[c] : Qt::AlignLeft;
        return QVariant::fromValue(a | Qt::AlignVCenter);
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            return section < m_table.headers.size() ? m_table.headers[section] : QString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_table.headerAlignment | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DisplayRole)
        return QString::number(section + 1);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns || m_table.rows.size() < 2 || sparse())
        return;
    if (column == m_inOrderColumn && order == Qt::AscendingOrder)
        return; // sorted already, off the window's thread
    const qsizetype n = m_table.rows.size();
    const std::vector<qsizetype> sorted = sortedRowOrder(m_table.rows, column, order);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<qsizetype> newRow(static_cast<size_t>(n));
    QList<QStringList> rows;
    rows.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        rows.append(std::move(m_table.rows[sorted[size_t(i)]]));
        newRow[size_t(sorted[size_t(i)])] = i;
    }
    m_table.rows = std::move(rows);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(index(int(newRow[size_t(i.row())]), i.column()));
    changePersistentIndexList(before, after);
    m_inOrderColumn = order == Qt::AscendingOrder ? column : -1;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QPoint GridModel::findAfter(const QString &text, int row, int column) const
{
    if (text.isEmpty())
        return {-1, -1};
    if (sparse()) {
        for (auto at = sparseAt(std::max(row, 0), row < 0 ? 0 : column + 1); at != m_table.cells.end(); ++at)
            if (at->text.contains(text, Qt::CaseInsensitive))
                return {at->column, at->row};
        return {-1, -1};
    }
    int c = column + 1;
    for (int r = std::max(row, 0); r < m_table.rows.size(); ++r, c = 0) {
        const QStringList &cells = m_table.rows[r];
        for (; c < cells.size(); ++c)
            if (cells[c].contains(text, Qt::CaseInsensitive))
                return {c, r};
    }
    return {-1, -1};
}

namespace {

// A bounded list of (length, row), kept sorted longest first; most rows fail the first
// comparison and cost one length read.
class Longest
{
public:
    explicit Longest(int count) : m_count(count) {}
    void offer(qsizetype len, int row)
    {
        if (len == 0 || m_count <= 0 || (int(m_best.size()) == m_count && len <= m_best.back().first))
            return;
        const auto at =
            std::find_if(m_best.begin(), m_best.end(), [len](const auto &b) { return b.first < len; });
        m_best.insert(at, {len, row});
        if (int(m_best.size()) > m_count)
            m_best.pop_back();
    }
    std::vector<int> rows() const
    {
        std::vector<int> rows;
        rows.reserve(m_best.size());
        for (const auto &b : m_best)
            rows.push_back(b.second);
        return rows;
    }

private:
    int m_count;
    std::vector<std::pair<qsizetype, int>> m_best;
};

} // namespace

std::vector<int> GridModel::longestRows(int column, int count) const
{
    if (column < 0 || column >= m_columns)
        return {};
    if (sparse()) {
        if (m_longestCount != count) {
            std::vector<Longest> best(size_t(m_columns), Longest{count});
            for (const GridCell &c : m_table.cells)
                best[size_t(c.column)].offer(c.text.size(), c.row);
            m_longest.clear();
            m_longest.reserve(best.size());
            for (const Longest &b : best)
                m_longest.push_back(b.rows());
            m_longestCount = count;
        }
        return m_longest[size_t(column)];
    }
    Longest best(count);
    for (int r = 0; r < m_table.rows.size(); ++r) {
        const QStringList &cells = m_table.rows[r];
        best.offer(column < cells.size() ? cells[column].size() : 0, r);
    }
    return best.rows();
}

} // namespace preview
