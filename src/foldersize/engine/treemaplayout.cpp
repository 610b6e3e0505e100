/*
 * Lays out a treemap by recursion over a flat item tree and emits the tiles in preorder.
 * layoutTreemap places the root over the whole rectangle. place appends a tile and, for a folder,
 * calls children. children scales each child's bytes to an area, gathers those below the minimum
 * area into one rest entry, sorts the others largest first and passes them to squarify. squarify
 * cuts rows off the shorter side and places each tile in turn. Each tile's end is set after its
 * subtree is appended, which lets tileAt and worstAspectRatio skip whole subtrees by jumping to
 * end.
 */
#include "foldersize/engine/treemaplayout.h"

#include <algorithm>
#include <limits>

namespace foldersize {

namespace {

struct Entry
{
    double area;
    qint32 item; // -1 for the rest tile
};

struct Layout
{
    const std::vector<TreemapItem> &tree;
    std::vector<TreemapTile> &tiles;
    // Minimum tile area in square pixels, minTile squared; e.g. the default 3.0 gives 9.
    double minArea;

    // Appends one tile for entry e inside r; folder, restBytes and restCount describe the rest
    // tile and are used only when e.item is negative.
    void place(const Entry &e, qint32 folder, quint64 restBytes, qint64 restCount, const QRectF &r,
               qint32 depth)
    {
        TreemapTile t;
        t.rect = r;
        t.depth = depth;
        if (e.item < 0) {
            t.item = folder;
            t.kind = TileKind::Rest;
            t.bytes = restBytes;
            t.count = restCount;
            tiles.push_back(t);
            // A rest tile has no subtree, so its end is simply the index just past itself.
            tiles.back().end = qint32(tiles.size());
            return;
        }
        const TreemapItem &item = tree[size_t(e.item)];
        t.item = e.item;
        t.kind = item.folder ? TileKind::Folder : TileKind::File;
        t.bytes = item.bytes;
        t.count = item.childCount;
        // The index is kept instead of a reference because the recursive call grows tiles and may
        // move its storage.
        const size_t index = tiles.size();
        tiles.push_back(t);
        if (item.folder)
            children(e.item, r, depth + 1);
        // Set after the children are appended, so end covers the whole subtree.
        tiles[index].end = qint32(tiles.size());
    }

    // Lays out a folder's children inside `r`.
    void children(qint32 folder, const QRectF &r, qint32 depth)
    {
        // Written negated so that a NaN width or height also stops the division.
        if (!(r.width() >= 1.0 && r.height() >= 1.0))
            return;
        const TreemapItem &f = tree[size_t(folder)];
        if (f.childCount <= 0)
            return;
        const qint32 first = f.firstChild;
        const qint32 last = first + f.childCount;
        // Summed as doubles: the children of a folder may together exceed 64 bits.
        double total = 0;
        for (qint32 c = first; c < last; ++c)
            total += double(tree[size_t(c)].bytes);
        if (!(total > 0))
            return;
        // Pixels of area per byte; e.g. a 100×50 rectangle whose children total 1000 bytes gives 5
        // px² per byte.
        const double scale = r.width() * r.height() / total;

        // Only the items that reach the minimum tile are sorted; the rest are counted in
        // one linear pass, so a folder of many small files costs linear time.
        std::vector<Entry> entries;
        quint64 restBytes = 0;
        double restArea = 0;
        qint64 restCount = 0;
        for (qint32 c = first; c < last; ++c) {
            const quint64 bytes = tree[size_t(c)].bytes;
            if (bytes == 0)
                continue;
            const double area = double(bytes) * scale;
            // With that scale and the default minimum of 9, a 1-byte file (5 px²) joins the rest,
            // while a 2-byte file (10 px²) gets its own entry.
            if (area >= minArea && area > 0) {
                entries.push_back({area, c});
            } else {
                // Saturating add: the rest's byte count stops at the largest quint64 instead of
                // wrapping.
                restBytes = bytes > std::numeric_limits<quint64>::max() - restBytes
                                ? std::numeric_limits<quint64>::max()
                                : restBytes + bytes;
                restArea += area;
                ++restCount;
            }
        }
        // Orders by area descending, then by bytes, then by item index, so equal sizes always come
        // out in the same order.
        auto larger = [this](const Entry &a, const Entry &b) {
            const quint64 x = a.item < 0 ? 0 : tree[size_t(a.item)].bytes;
            const quint64 y = b.item < 0 ? 0 : tree[size_t(b.item)].bytes;
            if (a.area != b.area)
                return a.area > b.area;
            if (x != y)
                return x > y;
            return a.item < b.item;
        };
        std::sort(entries.begin(), entries.end(), larger);
        if (restCount > 0 && restArea > 0) {
            const Entry rest{restArea, -1};
            // upper_bound keeps the descending order and puts the rest after any entries of equal
            // area.
            entries.insert(std::upper_bound(entries.begin(), entries.end(), rest,
                                            [](const Entry &a, const Entry &b) { return a.area > b.area; }),
                           rest);
        }
        squarify(entries, folder, restBytes, restCount, r, depth);
    }

    // Bruls, Huizing and van Wijk: fill rows along the shorter side, adding the next item to
    // the row while that does not worsen the row's worst aspect ratio.
    void squarify(const std::vector<Entry> &entries, qint32 folder, quint64 restBytes, qint64 restCount,
                  const QRectF &r, qint32 depth)
    {
        double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        const size_t n = entries.size();
        size_t i = 0;
        while (i < n) {
            // Each row is laid along the shorter side of the room still free.
            const double side = std::min(w, h);
            if (!(side > 0)) {
                // Rounding used up the room: what is left is too small to see, but it keeps
                // its (empty) tile so every byte is accounted for.
                for (; i < n; ++i)
                    place(entries[i], folder, restBytes, restCount,
                          QRectF(x, y, std::max(w, 0.0), std::max(h, 0.0)), depth);
                break;
            }
            const double side2 = side * side;
            size_t j = i;
            double sum = 0, worst = std::numeric_limits<double>::infinity();
            while (j < n) {
                const double s = sum + entries[j].area;
                // A row's worst ratio comes from its first entry (the largest) and the new last
                // one (the smallest), since entries are sorted descending; e.g. with side 10, the
                // area 60 alone gives 1.67 and adding 40 gives 2.5, so 60 forms a row by itself.
                const double ratio =
                    std::max(side2 * entries[i].area / (s * s), s * s / (side2 * entries[j].area));
                // A row's first entry is always taken, so each pass advances by at least one
                // entry.
                if (j > i && ratio > worst)
                    break;
                sum = s;
                worst = ratio;
                ++j;
            }
            const bool lastRow = j == n;
            const bool column = w >= h; // the row stands along the left edge
            const double room = column ? w : h;
            // The final row takes all remaining room, absorbing rounding; other rows are as thick
            // as their total area divided by the side, e.g. 60 / 10 = 6.
            const double thick = lastRow ? room : std::min(room, sum / side);
            double pos = column ? y : x;
            const double end = column ? y + h : x + w;
            for (size_t k = i; k < j; ++k) {
                // The row's last tile runs to the end, so rounding leaves no gap; the clamp keeps
                // any tile from running past it.
                double len = k + 1 == j ? end - pos : entries[k].area / thick;
                len = std::min(len, end - pos);
                const QRectF tile = column ? QRectF(x, pos, thick, len) : QRectF(pos, y, len, thick);
                place(entries[k], folder, restBytes, restCount, tile, depth);
                pos += len;
            }
            // The row's thickness is cut from the free room on the side where the row was placed.
            if (column) {
                x += thick;
                w -= thick;
            } else {
                y += thick;
                h -= thick;
            }
            i = j;
        }
    }
};

bool holds(const QRectF &r, const QPointF &p)
{
    // Half-open bounds: a point on a shared edge belongs to only one tile, and an empty rectangle
    // holds nothing.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

std::vector<TreemapTile> layoutTreemap(const std::vector<TreemapItem> &tree, const QRectF &rect,
                                       const TreemapOptions &options)
{
    std::vector<TreemapTile> tiles;
    // An out-of-range root, a root of zero bytes or an empty rectangle yields no tiles.
    if (options.root < 0 || size_t(options.root) >= tree.size() || tree[size_t(options.root)].bytes == 0 ||
        !(rect.width() > 0 && rect.height() > 0))
        return tiles;
    Layout layout{tree, tiles, options.minTile * options.minTile};
    // The root's area is the whole rectangle; the folder and rest arguments go unused because the
    // root is a real item.
    layout.place({rect.width() * rect.height(), options.root}, 0, 0, 0, rect, 0);
    return tiles;
}

qint32 tileAt(const std::vector<TreemapTile> &tiles, const QPointF &point)
{
    if (tiles.empty() || !holds(tiles.front().rect, point))
        return -1;
    qint32 i = 0;
    for (;;) {
        // Scans the children of tile i, jumping over each child's subtree via its end until one of
        // them holds the point.
        qint32 j = i + 1;
        while (j < tiles[size_t(i)].end && !holds(tiles[size_t(j)].rect, point))
            j = tiles[size_t(j)].end;
        // When no child holds the point, i is the deepest tile; otherwise the search descends into
        // the child that does.
        if (j >= tiles[size_t(i)].end)
            return i;
        i = j;
    }
}

double worstAspectRatio(const std::vector<TreemapTile> &tiles, qint32 parent)
{
    double worst = 0;
    // Visits only direct children, stepping from each child to its end; zero-size tiles are
    // skipped, and 0 is returned when no child has any area.
    for (qint32 j = parent + 1; j < tiles[size_t(parent)].end; j = tiles[size_t(j)].end) {
        const QRectF &r = tiles[size_t(j)].rect;
        if (r.width() > 0 && r.height() > 0)
            worst = std::max(worst, std::max(r.width() / r.height(), r.height() / r.width()));
    }
    return worst;
}

} // namespace foldersize
