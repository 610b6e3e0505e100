#include "graphics/engine/pictureloader.h"

#include "core/fs/regularfile.h"
#include "core/text/extension.h"
#include "graphics/engine/magick.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace graphics {

namespace {

// Files ImageMagick reads are read whole first; metafiles and PCX pictures are far smaller.
constexpr qint64 MaxMagickFileBytes = 256 * 1024 * 1024;

bool tooLarge(QSize s)
{
    return s.width() > MaxPictureSide || s.height() > MaxPictureSide ||
           qint64(s.width()) * s.height() > MaxPicturePixels;
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Qt's reader on the open file: the header first, then the pixels at the size wanted, with an
// allocation limit that admits this picture and nothing larger.
bool readWithQt(QFile &file, LoadedPicture &result, QSize fitInto, const std::atomic<bool> *cancel)
{
    file.seek(0);
    QImageReader reader(&file, qtFormatName(result.format));
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false); // the stored pixels, as the size text states them
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    result.size = size;
    if (tooLarge(size)) {
        result.error = QStringLiteral("picture too large");
        return true; // refused: no other reader may try it either
    }
    // Four bytes a pixel, plus room for a reader's own full-size buffer.
    const qint64 megabytes = (qint64(size.width()) * size.height() * 4 * 2) / (1024 * 1024) + 8;
    reader.setAllocationLimit(int(std::min<qint64>(megabytes, 2048)));
    const auto exceeds = [fitInto](QSize s) {
        return fitInto.isValid() && (s.width() > fitInto.width() || s.height() > fitInto.height());
    };
    const bool scaled = exceeds(size);
    if (scaled)
        reader.setScaledSize(size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    if (cancelled(cancel))
        return true;
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = reader.errorString();
        return false;
    }
    // A reader may hand back another size than its header stated (a GIF's frame beside a larger
    // screen): the caps and the size asked for still hold.
    if (tooLarge(image.size())) {
        result.error = QStringLiteral("picture too large");
        return true;
    }
    if (!scaled && image.size() != size)
        result.size = image.size();
    if (exceeds(image.size()))
        image = image.scaled(fitInto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.image = onWhite(image);
    return true;
}

} // namespace

QImage onWhite(const QImage &image)
{
    if (image.isNull())
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

LoadedPicture loadPicture(const QString &path, QSize fitInto, const std::atomic<bool> *cancel)
{
    LoadedPicture result;
    QFile file;
    if (!core::openRegularFile(path, file)) {
        result.error = QStringLiteral("cannot open the file");
        return result;
    }
    result.format = formatFromContent(file.read(SignatureBytes * 2));
    if (qtReads(result.format) && readWithQt(file, result, fitInto, cancel))
        return result;
    if (cancelled(cancel))
        return result;
    // Content without a signature is tried as an old metafile only when named one.
    if (result.format == PictureFormat::Unknown && core::upperExtension(path) != QLatin1String(".WMF")) {
        result.error = QStringLiteral("not a picture");
        return result;
    }
    // ImageMagick: PCX, metafiles, and what Qt's readers could not decode.
    if (file.size() > MaxMagickFileBytes) {
        result.error = QStringLiteral("file too large");
        return result;
    }
    file.seek(0);
    const QByteArray data = file.readAll();
    if (cancelled(cancel))
        return result;
    QString error;
    result.image = detail::magickRead(data, result.format, fitInto, &error);
    if (result.image.isNull()) {
        result.error = error.isEmpty() ? QStringLiteral("cannot read the picture") : error;
        return result;
    }
    if (!result.size.isValid()) {
        if (fitInto.isValid()) {
            result.size = detail::magickPing(data, result.format, &error);
            if (!result.size.isValid())
                result.size = result.image.size();
        } else {
            result.size = result.image.size();
        }
    }
    return result;
}

QSize pictureSize(const QString &path)
{
    QFile file;
    if (!core::openRegularFile(path, file))
        return {};
    const PictureFormat format = formatFromContent(file.read(SignatureBytes * 2));
    file.seek(0);
    if (qtReads(format)) {
        QImageReader reader(&file, qtFormatName(format));
        reader.setDecideFormatFromContent(false);
        const QSize s = reader.size();
        if (s.isValid())
            return s;
        file.seek(0);
    }
    if (file.size() > MaxMagickFileBytes)
        return {};
    QString error;
    return detail::magickPing(file.readAll(), format, &error);
}

} // namespace graphics
