/*
 * Converts a finished FolderScan into the flat item tree that layoutTreemap reads, and answers
 * questions about its items. The constructor groups subfolder rows and recorded files by their
 * folder row using counting sorts. It then builds items breadth first from the start folder, so
 * each folder's children sit side by side, subfolders before files. m_refs maps each item back to
 * its scan row or file record, and m_rowItems maps rows to items. The other methods look up paths,
 * counts and colours through these maps and the stored scan pointer, so the scan must outlive the
 * model.
 */
#include "foldersize/engine/treemapmodel.h"

namespace foldersize {

TreemapModel::TreemapModel(const FolderScan &scan) : m_scan(&scan)
{
    const qsizetype rows = scan.rows().size();
    if (rows == 0)
        return;
    // Subfolders and files grouped by their folder's row (counting sorts: linear time).
    std::vector<qint32> subStart(size_t(rows) + 1, 0), fileStart(size_t(rows) + 1, 0);
    qint32 root = -1;
    for (qsizetype r = 0; r < rows; ++r) {
        const qint32 p = scan.parentRow(r);
        // The row with no parent is the start folder; if there is none, the model stays empty.
        if (p < 0)
            root = qint32(r);
        else
            ++subStart[size_t(p) + 1];
    }
    if (root < 0)
        return;
    const std::vector<FileRecord> &files = scan.files();
    for (const FileRecord &f : files)
        ++fileStart[size_t(f.folder) + 1];
    for (size_t i = 1; i <= size_t(rows); ++i) {
        subStart[i] += subStart[i - 1];
        fileStart[i] += fileStart[i - 1];
    }
    std::vector<qint32> subs(size_t(subStart.back())), byFolder(files.size());
    {
        // at and fat are write cursors that begin at each group's start and advance with each
        // placement, so every group fills in row and file order.
        std::vector<qint32> at(subStart.begin(), subStart.end() - 1);
        for (qsizetype r = 0; r < rows; ++r)
            if (scan.parentRow(r) >= 0)
                subs[size_t(at[size_t(scan.parentRow(r))]++)] = qint32(r);
        std::vector<qint32> fat(fileStart.begin(), fileStart.end() - 1);
        for (size_t i = 0; i < files.size(); ++i)
            byFolder[size_t(fat[size_t(files[i].folder)]++)] = qint32(i);
    }

    // Breadth first, so each folder's children are consecutive items.
    const size_t total = size_t(rows) + files.size();
    m_items.reserve(total);
    m_refs.reserve(total);
    m_parents.reserve(total);
    m_rowItems.assign(size_t(rows), -1);
    // A folder item carries its subtree's bytes, as TreemapItem requires, while a file item
    // carries its own size.
    m_items.push_back({scan.rows()[root].bytesWithSubfolders, 0, 0, true});
    m_refs.push_back(root);
    m_parents.push_back(-1);
    m_rowItems[size_t(root)] = 0;
    // m_items grows during the loop, so the items appended for a folder's children are visited
    // later in the same pass.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].folder)
            continue;
        const qint32 row = m_refs[i];
        // firstChild is set before the children are appended and childCount after, so the range
        // covers exactly those children.
        m_items[i].firstChild = qint32(m_items.size());
        for (qint32 k = subStart[size_t(row)]; k < subStart[size_t(row) + 1]; ++k) {
            const qint32 sub = subs[size_t(k)];
            m_rowItems[size_t(sub)] = qint32(m_items.size());
            m_items.push_back({scan.rows()[sub].bytesWithSubfolders, 0, 0, true});
            m_refs.push_back(sub);
            m_parents.push_back(qint32(i));
        }
        for (qint32 k = fileStart[size_t(row)]; k < fileStart[size_t(row) + 1]; ++k) {
            const qint32 f = byFolder[size_t(k)];
            m_items.push_back({files[size_t(f)].bytes, 0, 0, false});
            m_refs.push_back(f);
            m_parents.push_back(qint32(i));
        }
        m_items[i].childCount = qint32(m_items.size()) - m_items[i].firstChild;
    }

    m_typeCategories.reserve(scan.fileTypes().size());
    for (const QByteArray &t : scan.fileTypes())
        m_typeCategories.push_back(t.isEmpty() ? FileCategory::Other : categoryOfName("x." + t));
}

qint32 TreemapModel::itemOfRow(qsizetype row) const
{
    // Returns -1 for a row out of range or for one never reached from the start folder.
    return row >= 0 && size_t(row) < m_rowItems.size() ? m_rowItems[size_t(row)] : -1;
}

qint32 TreemapModel::rowOf(qint32 item) const
{
    const TreemapItem &it = m_items[size_t(item)];
    // A file item maps to the row of the folder that holds it.
    return it.folder ? m_refs[size_t(item)] : m_scan->files()[size_t(m_refs[size_t(item)])].folder;
}

QByteArray TreemapModel::rawPath(qint32 item) const
{
    if (m_items[size_t(item)].folder)
        return m_scan->rows()[m_refs[size_t(item)]].rawPath;
    return m_scan->rawFilePath(m_scan->files()[size_t(m_refs[size_t(item)])]);
}

qint64 TreemapModel::fileCount(qint32 item) const
{
    // A file counts as one; a folder reports the file count of its whole subtree.
    if (!m_items[size_t(item)].folder)
        return 1;
    return m_scan->rows()[m_refs[size_t(item)]].filesWithSubfolders;
}

FileCategory TreemapModel::category(qint32 item) const
{
    if (m_items[size_t(item)].folder)
        return FileCategory::Folder;
    const FileRecord &f = m_scan->files()[size_t(m_refs[size_t(item)])];
    // A type index outside the table falls back to Other.
    return f.type < m_typeCategories.size() ? m_typeCategories[f.type] : FileCategory::Other;
}

std::vector<QRgb> TreemapModel::tileColours(const std::vector<TreemapTile> &tiles) const
{
    std::vector<QRgb> colours;
    colours.reserve(tiles.size());
    for (const TreemapTile &t : tiles)
        colours.push_back(
            categoryColour(t.kind == TileKind::Rest ? FileCategory::SmallFiles : category(t.item)));
    return colours;
}

} // namespace foldersize
