#pragma once
// The tree a treemap is laid out from, built from a scan that recorded its files: each folder's
// children are its subfolders and then its files, and every item knows the row or file it
// came from, for paths, colours and the link back to the report.
#include "foldersize/engine/folderscan.h"
#include "foldersize/engine/treemaplayout.h"
#include "foldersize/engine/treemapshading.h"

#include <QRgb>
#include <vector>

namespace foldersize {

class TreemapModel
{
public:
    TreemapModel() = default;
    // `scan` must outlive the model and must have recorded its files.
    explicit TreemapModel(const FolderScan &scan);

    const std::vector<TreemapItem> &items() const { return m_items; }
    bool isEmpty() const { return m_items.empty(); }
    // The item of a row, or -1 (a folder with no bytes has an item, but no tile).
    qint32 itemOfRow(qsizetype row) const;
    // The row of a folder item, or the row of a file item's folder.
    qint32 rowOf(qint32 item) const;
    qint32 parentOf(qint32 item) const { return m_parents[size_t(item)]; }
    QByteArray rawPath(qint32 item) const;
    // Files below a folder item (with its subfolders); 1 for a file.
    qint64 fileCount(qint32 item) const;
    FileCategory category(qint32 item) const;

    // One colour per tile: files by category, folders and rest tiles grey.
    std::vector<QRgb> tileColours(const std::vector<TreemapTile> &tiles) const;

private:
    const FolderScan *m_scan = nullptr;
    std::vector<TreemapItem> m_items;
    std::vector<qint32> m_refs;    // a folder's row, or a file's index in scan.files()
    std::vector<qint32> m_parents; // -1 for the root
    std::vector<qint32> m_rowItems;
    std::vector<FileCategory> m_typeCategories; // by extension index
};

} // namespace foldersize
