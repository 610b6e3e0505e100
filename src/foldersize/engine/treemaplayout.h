#pragma once
// The treemap layout: a pure function from a tree of sized items and a rectangle to tiles,
// squarified so tiles stay close to squares. Items too small to reach the minimum tile are
// gathered into one "rest" tile per folder rather than left as a gap or a sliver.
#include <QPointF>
#include <QRectF>
#include <QtGlobal>
#include <vector>

namespace foldersize {

// One node of the tree. A folder's children are the items [firstChild, firstChild +
// childCount) of the same vector; a file has none. Item 0 is the root.
struct TreemapItem
{
    quint64 bytes = 0; // a folder's bytes are those of its whole subtree
    qint32 firstChild = 0;
    qint32 childCount = 0;
    bool folder = false;
};

enum class TileKind : quint8 { File, Folder, Rest };

struct TreemapTile
{
    QRectF rect;
    qint32 item = 0;  // the item; for a rest tile, the folder whose small items it holds
    qint32 depth = 0; // 0 for the root
    qint32 end = 0;   // one past the last tile of this tile's subtree (tiles are in preorder)
    TileKind kind = TileKind::File;
    quint64 bytes = 0;
    qint64 count = 0; // for a rest tile: how many items it stands for
};

struct TreemapOptions
{
    double minTile = 3.0; // an item whose tile would have less area than minTile² is merged
    qint32 root = 0;      // the item laid out over the whole rectangle (a zoom shows a subtree)
};

// Tiles in preorder: the root first, every tile followed by its subtree, each tile inside its
// parent's rectangle and siblings side by side. Zero-size items get no tile; a rectangle
// less than 1 px wide or high is not divided further.
std::vector<TreemapTile> layoutTreemap(const std::vector<TreemapItem> &tree, const QRectF &rect,
                                       const TreemapOptions &options = {});

// The deepest tile holding `point`, or -1.
qint32 tileAt(const std::vector<TreemapTile> &tiles, const QPointF &point);

// The largest of width/height and height/width over the tiles of one parent's children.
double worstAspectRatio(const std::vector<TreemapTile> &tiles, qint32 parent);

} // namespace foldersize
