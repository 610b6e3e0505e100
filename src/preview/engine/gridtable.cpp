#include "preview/engine/gridtable.h"

#include <algorithm>
#include <numeric>

namespace preview {

void GridModel::setTable(GridTable table)
{
    beginResetModel();
    m_table = std::move(table);
    qsizetype columns = m_table.headers.size();
    for (const QStringList &row : std::as_const(m_table.rows))
        columns = std::max(columns, row.size());
    m_columns = int(columns);
    endResetModel();
}

QString GridModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_table.rows.size() || column < 0)
        return {};
    const QStringList &r = m_table.rows[row];
    return column < r.size() ? r[column] : QString();
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.rows.size());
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
    if (column < 0 || column >= m_columns || m_table.rows.size() < 2)
        return;
    const qsizetype n = m_table.rows.size();
    QStringList keys;
    keys.reserve(n);
    for (const QStringList &row : std::as_const(m_table.rows))
        keys.append(column < row.size() ? row[column].toUpper() : QString());
    std::vector<qsizetype> sorted(size_t(n), 0);
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](qsizetype a, qsizetype b) {
        return order == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
    });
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
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QPoint GridModel::findAfter(const QString &text, int row, int column) const
{
    if (text.isEmpty())
        return {-1, -1};
    int c = column + 1;
    for (int r = std::max(row, 0); r < m_table.rows.size(); ++r, c = 0) {
        const QStringList &cells = m_table.rows[r];
        for (; c < cells.size(); ++c)
            if (cells[c].contains(text, Qt::CaseInsensitive))
                return {c, r};
    }
    return {-1, -1};
}

std::vector<int> GridModel::longestRows(int column, int count) const
{
    // A bounded list of (length, row), kept sorted longest first; most rows fail the first
    // comparison and cost one length read.
    std::vector<std::pair<qsizetype, int>> best;
    for (int r = 0; r < m_table.rows.size(); ++r) {
        const QStringList &cells = m_table.rows[r];
        const qsizetype len = column < cells.size() ? cells[column].size() : 0;
        if (len == 0 || (int(best.size()) == count && len <= best.back().first))
            continue;
        const auto at =
            std::find_if(best.begin(), best.end(), [len](const auto &b) { return b.first < len; });
        best.insert(at, {len, r});
        if (int(best.size()) > count)
            best.pop_back();
    }
    std::vector<int> rows;
    rows.reserve(best.size());
    for (const auto &b : best)
        rows.push_back(b.second);
    return rows;
}

} // namespace preview
