#include "graphics/engine/magick.h"

#include "graphics/engine/pictureloader.h"

#include <Magick++.h>

#include <mutex>

namespace graphics {

void initImaging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The program runs pictures side by side itself; ImageMagick's own threads would
        // only compete with it for the cores.
        Magick::ResourceLimits::thread(1);
    });
}

namespace detail {

namespace {

// The coder is named, never guessed: content that claims another format (a script-like
// vector format, say) is read as what the caller recognised, or fails.
const char *coderFor(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Pcx:
        return "PCX";
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Tiff:
        return "TIFF";
    case PictureFormat::Icon:
        return "ICO";
    case PictureFormat::Emf:
        return "EMF";
    case PictureFormat::Wmf:
    case PictureFormat::Unknown:
        break;
    }
    return "WMF";
}

void prepare(Magick::Image &image, PictureFormat format)
{
    image.quiet(true); // warnings about odd but readable files do not fail the read
    image.subImage(0);
    image.subRange(1);
    image.magick(coderFor(format));
}

bool withinCaps(QSize s, QString *error)
{
    if (s.width() <= 0 || s.height() <= 0) {
        *error = QStringLiteral("no picture size");
        return false;
    }
    if (s.width() > MaxPictureSide || s.height() > MaxPictureSide ||
        qint64(s.width()) * s.height() > MaxPicturePixels) {
        *error = QStringLiteral("picture too large");
        return false;
    }
    return true;
}

} // namespace

QSize magickPing(const QByteArray &data, PictureFormat format, QString *error)
{
    initImaging();
    try {
        Magick::Image image;
        prepare(image, format);
        image.ping(Magick::Blob(data.constData(), size_t(data.size())));
        return QSize(int(image.columns()), int(image.rows()));
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
    }
    return {};
}

QImage magickRead(const QByteArray &data, PictureFormat format, QSize fitInto, QString *error)
{
    initImaging();
    try {
        Magick::Image image;
        prepare(image, format);
        const Magick::Blob blob(data.constData(), size_t(data.size()));
        image.ping(blob);
        if (!withinCaps(QSize(int(image.columns()), int(image.rows())), error))
            return {};
        prepare(image, format);
        image.read(blob);
        const QSize full(int(image.columns()), int(image.rows()));
        if (!withinCaps(full, error))
            return {};
        if (fitInto.isValid() && (full.width() > fitInto.width() || full.height() > fitInto.height())) {
            const QSize to = full.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            Magick::Geometry g(size_t(to.width()), size_t(to.height()));
            g.aspect(true);
            image.scale(g);
        }
        QImage out(int(image.columns()), int(image.rows()), QImage::Format_ARGB32);
        if (out.isNull()) {
            *error = QStringLiteral("out of memory");
            return {};
        }
        // ARGB32 in memory is B, G, R, A on this byte order; rows are packed (width * 4).
        image.write(0, 0, size_t(out.width()), size_t(out.height()), "BGRA", Magick::CharPixel, out.bits());
        return onWhite(out);
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
    }
    return {};
}

} // namespace detail
} // namespace graphics
