#pragma once
// Loading a picture for display, thumbnails or conversion. The size is read from the header
// before any pixel, pictures past the limits are refused before they are decoded, and a
// picture shown smaller is decoded at the size shown. Qt's readers serve the formats they
// know (with an allocation limit sized for the picture); ImageMagick serves PCX and metafiles.
// Multi-image files give their first image; transparency is drawn on white.
#include "graphics/engine/pictureformat.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace graphics {

// The largest picture decoded: the caps of Debian's ImageMagick policy, for every reader.
inline constexpr int MaxPictureSide = 16000;
inline constexpr qint64 MaxPicturePixels = 128'000'000;

struct LoadedPicture
{
    QImage image; // RGB32, at the size asked for; null on failure
    QSize size;   // the stored picture's size in pixels
    PictureFormat format = PictureFormat::Unknown;
    QString error; // why it failed, for messages and tests

    bool ok() const { return !image.isNull(); }
};

// Loads the file's first picture. `fitInto` valid: decoded no larger than needed to fill that
// box with the whole picture (aspect kept, never enlarged); else at full size. `cancel` is
// looked at between the steps.
LoadedPicture loadPicture(const QString &path, QSize fitInto = QSize(),
                          const std::atomic<bool> *cancel = nullptr);

// The stored size of the file's first picture, read from its header; invalid when unknown.
QSize pictureSize(const QString &path);

// Draws a picture with transparency on white; an opaque one only changes to RGB32.
QImage onWhite(const QImage &image);

// Starts ImageMagick once for the process (thread-safe, idempotent).
void initImaging();

} // namespace graphics
