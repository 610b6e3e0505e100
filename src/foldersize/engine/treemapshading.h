#pragma once
// Colours and shading of a treemap: file categories found from the MIME database by name only
// (contents are never read), and the picture itself, flat or with cushions (van Wijk and
// van de Wetering: a parabolic ridge per level, lit from the upper left).
#include "foldersize/engine/treemaplayout.h"

#include <QImage>
#include <QRgb>
#include <QString>
#include <atomic>
#include <vector>

namespace foldersize {

enum class FileCategory : quint8 {
    Pictures,
    Video,
    Audio,
    Documents,
    Archives,
    CodeText,
    Programs,
    Other,
    Folder,     // folder space: grey
    SmallFiles, // a rest tile: grey
};

// The categories the legend lists, in its order.
constexpr int kLegendCategories = 8;
FileCategory categoryOfName(const QString &fileName);
QString categoryName(FileCategory category);
QRgb categoryColour(FileCategory category);

struct ShadingOptions
{
    bool cushions = false;
    int threads = 2;
};

// Paints the leaves of `tiles` (in image coordinates) into `image`, each pixel by the leaf
// holding its centre, with `colours[i]` for tile i. The tiles are split across threads.
// When `generation` is given and stops equalling `expected`, painting stops early and the
// function returns false (a resize or zoom has made the picture stale).
bool shadeTreemap(QImage &image, const std::vector<TreemapTile> &tiles, const std::vector<QRgb> &colours,
                  const ShadingOptions &options, const std::atomic<quint64> *generation = nullptr,
                  quint64 expected = 0);

} // namespace foldersize
