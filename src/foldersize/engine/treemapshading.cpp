/*
 * Sorts file names into categories through the MIME database, gives each category a display name
 * and a colour, and paints a treemap's leaf tiles into a 32-bit image. shadeTreemap first walks
 * the tiles once in their stored order, which must be preorder with each tile's `end` one past its
 * last descendant. That walk finds the leaves and, with cushions, adds each tile's parabolic
 * ridges to a copy of its parent's surface. Then one or more threads each paint a share of the
 * leaves straight into the image's pixel buffer, polling the optional generation counter so a
 * stale picture can be dropped.
 */
#include "foldersize/engine/treemapshading.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <algorithm>
#include <cmath>
#include <thread>

namespace foldersize {

// The tests run in this order and the first match wins, so the prefix tests for pictures, video
// and audio beat every later test. A name whose extension the database cannot match gets the
// database's default type, which none of the tests accept, so it ends up as Other.
FileCategory categoryOfName(const QString &fileName)
{
    QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QString name = mime.name();
    // inherits() follows the type's parent types too, so subtypes of a listed type count; the
    // Documents test below compares exact names and prefixes instead.
    auto is = [&mime](const char *type) { return mime.inherits(QLatin1String(type)); };
    if (name.startsWith(QLatin1String("image/")))
        return FileCategory::Pictures;
    if (name.startsWith(QLatin1String("video/")))
        return FileCategory::Video;
    if (name.startsWith(QLatin1String("audio/")))
        return FileCategory::Audio;
    if (is("application/x-executable") || is("application/x-sharedlib") || is("application/x-object") ||
        is("application/x-msdownload") || is("application/x-ms-dos-executable") ||
        is("application/vnd.microsoft.portable-executable") || is("application/vnd.appimage") ||
        is("application/x-pie-executable"))
        return FileCategory::Programs;
    if (name == QLatin1String("application/pdf") || name == QLatin1String("application/postscript") ||
        name == QLatin1String("application/rtf") || name == QLatin1String("application/epub+zip") ||
        name == QLatin1String("application/msword") ||
        name.startsWith(QLatin1String("application/vnd.oasis.")) ||
        name.startsWith(QLatin1String("application/vnd.openxmlformats-officedocument.")) ||
        name.startsWith(QLatin1String("application/vnd.ms-excel")) ||
        name.startsWith(QLatin1String("application/vnd.ms-powerpoint")))
        return FileCategory::Documents;
    // After the documents: office formats are zip files underneath.
    if (is("application/zip") || is("application/x-tar") || is("application/gzip") ||
        is("application/x-bzip") || is("application/x-bzip2") || is("application/x-xz") ||
        is("application/zstd") || is("application/x-7z-compressed") || is("application/vnd.rar") ||
        is("application/x-rar") || is("application/x-cpio") || is("application/x-lzma") ||
        is("application/x-compressed-tar") || is("application/x-rpm") ||
        is("application/vnd.debian.binary-package") || is("application/x-iso9660-image") ||
        is("application/x-archive"))
        return FileCategory::Archives;
    // Any type that inherits plain text, directly or through its parents, counts here once the
    // earlier tests have failed.
    if (is("text/plain"))
        return FileCategory::CodeText;
    return FileCategory::Other;
}

// Names are translated in the "Treemap" context; a value outside the enum falls out of the switch
// and returns an empty string.
QString categoryName(FileCategory category)
{
    switch (category) {
    case FileCategory::Pictures:
        return QCoreApplication::translate("Treemap", "Pictures");
    case FileCategory::Video:
        return QCoreApplication::translate("Treemap", "Video");
    case FileCategory::Audio:
        return QCoreApplication::translate("Treemap", "Audio");
    case FileCategory::Documents:
        return QCoreApplication::translate("Treemap", "Documents");
    case FileCategory::Archives:
        return QCoreApplication::translate("Treemap", "Archives");
    case FileCategory::CodeText:
        return QCoreApplication::translate("Treemap", "Code/text");
    case FileCategory::Programs:
        return QCoreApplication::translate("Treemap", "Programs");
    case FileCategory::Other:
        return QCoreApplication::translate("Treemap", "Other");
    case FileCategory::Folder:
        return QCoreApplication::translate("Treemap", "Folder");
    case FileCategory::SmallFiles:
        return QCoreApplication::translate("Treemap", "Small files");
    }
    return {};
}

// Folder and SmallFiles get two different greys so a rest tile stands apart from folder space; a
// value outside the enum gets the same grey the painter fills the background with.
QRgb categoryColour(FileCategory category)
{
    switch (category) {
    case FileCategory::Pictures:
        return qRgb(0x3c, 0xb4, 0x4b);
    case FileCategory::Video:
        return qRgb(0xe6, 0x19, 0x4b);
    case FileCategory::Audio:
        return qRgb(0x91, 0x1e, 0xb4);
    case FileCategory::Documents:
        return qRgb(0x43, 0x63, 0xd8);
    case FileCategory::Archives:
        return qRgb(0xf5, 0x82, 0x31);
    case FileCategory::CodeText:
        return qRgb(0x42, 0xd4, 0xf4);
    case FileCategory::Programs:
        return qRgb(0xff, 0xe1, 0x19);
    case FileCategory::Other:
        return qRgb(0xf0, 0x32, 0xe6);
    case FileCategory::Folder:
        return qRgb(0x90, 0x90, 0x90);
    case FileCategory::SmallFiles:
        return qRgb(0xb0, 0xb0, 0xb0);
    }
    return qRgb(0x80, 0x80, 0x80);
}

namespace {

// A cushion's surface z = a2·x² + a1·x + b2·y² + b1·y, summed over the ridges of a tile and
// of every folder around it.
struct Surface
{
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

// Adds the parabola 4·height·(x−lo)(hi−x)/span to the coefficients, which is zero at both ends and
// highest in the middle. Example: lo 0, hi 10, height 0.5 gives c1 += 2 and c2 −= 0.2, so z =
// −0.2x² + 2x, which peaks at x 5. An empty or inverted span adds nothing.
void addRidge(double lo, double hi, double height, double &c1, double &c2)
{
    const double span = hi - lo;
    if (span <= 0)
        return;
    c1 += 4 * height * (hi + lo) / span;
    c2 -= 4 * height / span;
}

} // namespace

bool shadeTreemap(QImage &image, const std::vector<TreemapTile> &tiles, const std::vector<QRgb> &colours,
                  const ShadingOptions &options, const std::atomic<quint64> *generation, quint64 expected)
{
    // The painter writes each pixel as one 32-bit QRgb word through a raw pointer, so any other
    // format is converted first.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    uchar *bits = image.bits(); // detaches here, once, before the threads share it
    const qsizetype stride = image.bytesPerLine();
    // Pixels that no leaf claims keep this grey; with no tiles the result is a plain grey image
    // and counts as finished.
    image.fill(qRgb(0x80, 0x80, 0x80));
    if (tiles.empty())
        return true;

    // The leaves and, with cushions, each one's surface from the ridges of its ancestors.
    std::vector<qint32> leaves;
    std::vector<Surface> surfaces(options.cushions ? tiles.size() : 0);
    {
        constexpr double kHeight = 0.5, kFactor = 0.75;
        std::vector<qint32> stack;
        // The stack holds the ancestors of tile i: a tile is popped once i reaches its `end`, so
        // the top is always i's parent.
        for (qint32 i = 0; i < qint32(tiles.size()); ++i) {
            const TreemapTile &t = tiles[size_t(i)];
            while (!stack.empty() && tiles[size_t(stack.back())].end <= i)
                stack.pop_back();
            if (options.cushions) {
                // A tile starts from its parent's finished surface, which preorder has already
                // built; a top-level tile starts flat.
                Surface s = stack.empty() ? Surface() : surfaces[size_t(stack.back())];
                // Ridges get lower with depth: depth 0 gives 0.5, depth 2 gives 0.5·0.75² =
                // 0.28125.
                const double h = kHeight * std::pow(kFactor, t.depth);
                addRidge(t.rect.left(), t.rect.right(), h, s.a1, s.a2);
                addRidge(t.rect.top(), t.rect.bottom(), h, s.b1, s.b2);
                surfaces[size_t(i)] = s;
            }
            // A tile with no descendants is a leaf; only leaves are painted.
            if (t.end == i + 1)
                leaves.push_back(i);
            stack.push_back(i);
        }
    }

    // Light from the upper left (towards -x and -y in picture coordinates, y pointing down).
    const double ln = std::sqrt(1.0 + 4.0 + 100.0);
    // The light is the unit vector of (−1, −2, 10). A flat spot has normal (0, 0, 1), so cosa is
    // 10/√105 ≈ 0.976 and the brightness is about 0.4 + 0.6·0.976 ≈ 0.99.
    const double lx = -1.0 / ln, ly = -2.0 / ln, lz = 10.0 / ln;
    constexpr double kAmbient = 0.4, kDiffuse = 0.6;
    // Without a generation counter the picture is never stale.
    auto stale = [&] { return generation && generation->load(std::memory_order_relaxed) != expected; };

    std::atomic<bool> stopped{false};
    // Part p paints leaves p, p+parts, p+2·parts and so on. It checks for staleness only once
    // every 256 leaves, to keep the atomic load off the inner loop.
    auto paint = [&](size_t part, size_t parts) {
        unsigned n = 0;
        for (size_t k = part; k < leaves.size(); k += parts) {
            if ((++n & 255) == 0 && stale()) {
                stopped = true;
                return;
            }
            const qint32 i = leaves[k];
            const QRectF &r = tiles[size_t(i)].rect;
            // Pixels whose centres lie in the tile: each pixel belongs to one leaf.
            const int x0 = std::max(0, int(std::ceil(r.left() - 0.5)));
            const int x1 = std::min(width, int(std::ceil(r.right() - 0.5)));
            const int y0 = std::max(0, int(std::ceil(r.top() - 0.5)));
            const int y1 = std::min(height, int(std::ceil(r.bottom() - 0.5)));
            const QRgb c = colours[size_t(i)];
            for (int y = y0; y < y1; ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride);
                if (!options.cushions) {
                    // Flat: a darker first row and column keep neighbours apart.
                    const bool edgeRow = y == y0 && y1 - y0 > 2;
                    for (int x = x0; x < x1; ++x) {
                        const bool edge = edgeRow || (x == x0 && x1 - x0 > 2);
                        line[x] = edge ? qRgb(qRed(c) * 3 / 4, qGreen(c) * 3 / 4, qBlue(c) * 3 / 4) : c;
                    }
                    continue;
                }
                const Surface &s = surfaces[size_t(i)];
                const double py = y + 0.5;
                // The y part of the normal depends only on the row, so it is worked out once per
                // row.
                const double ny = -(2 * s.b2 * py + s.b1);
                for (int x = x0; x < x1; ++x) {
                    const double px = x + 0.5;
                    const double nx = -(2 * s.a2 * px + s.a1);
                    // The surface normal is (nx, ny, 1); dividing by its length makes cosa the
                    // cosine between the normal and the unit light vector.
                    const double cosa = (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1.0);
                    const double v = kAmbient + kDiffuse * std::max(0.0, cosa);
                    line[x] = qRgb(std::min(255, int(qRed(c) * v)), std::min(255, int(qGreen(c) * v)),
                                   std::min(255, int(qBlue(c) * v)));
                }
            }
        }
    };
    // Example: threads 0 gives one part; 40 is cut to 16. The calling thread paints part 0 itself,
    // so only parts−1 helper threads are started.
    const size_t parts = size_t(std::clamp(options.threads, 1, 16));
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p)
        helpers.emplace_back(paint, p, parts);
    paint(0, parts);
    for (auto &h : helpers)
        h.join();
    // A generation change after a worker's last check still makes the result count as stale.
    return !stopped && !stale();
}

} // namespace foldersize
