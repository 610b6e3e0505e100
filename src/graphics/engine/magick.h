#pragma once
// ImageMagick's side of the imaging layer, kept behind plain Qt types so that only the
// imaging library sees Magick++.
#include "graphics/engine/pictureformat.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace graphics::detail {

// The size of the first picture of `data` read as `format`; invalid when it cannot be read.
QSize magickPing(const QByteArray &data, PictureFormat format, QString *error);
// Decodes the first picture of `data` (scaled down into `fitInto` when valid) as RGB32 on white.
QImage magickRead(const QByteArray &data, PictureFormat format, QSize fitInto, QString *error);

} // namespace graphics::detail
