#include "graphics/engine/pictureformat.h"

#include "core/fs/regularfile.h"

#include <QFile>

namespace graphics {

namespace {

quint16 le16(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 le32(const QByteArray &b, int at)
{
    return quint32(le16(b, at)) | (quint32(le16(b, at + 2)) << 16);
}

bool isPcx(const QByteArray &b)
{
    // Manufacturer 10, a known version, RLE or none, a plane depth the format defines, and a
    // window whose corners are in order.
    if (b.size() < 128 || quint8(b[0]) != 0x0A)
        return false;
    const int version = quint8(b[1]);
    const int encoding = quint8(b[2]);
    const int bits = quint8(b[3]);
    if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5)
        return false;
    if (encoding > 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8))
        return false;
    return le16(b, 4) <= le16(b, 8) && le16(b, 6) <= le16(b, 10);
}

bool isIcon(const QByteArray &b)
{
    // ICONDIR: reserved 0, type 1 (icon), at least one image.
    return b.size() >= 6 && le16(b, 0) == 0 && le16(b, 2) == 1 && le16(b, 4) > 0;
}

bool isWmf(const QByteArray &b)
{
    if (b.size() >= 4 && le32(b, 0) == 0x9AC6CDD7u) // the placeable metafile key
        return true;
    // A plain metafile header: in memory or on disk, nine words long, version 1 or 3.
    if (b.size() < 18)
        return false;
    const quint16 type = le16(b, 0), words = le16(b, 2), version = le16(b, 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

bool isEmf(const QByteArray &b)
{
    // EMR_HEADER first, with the " EMF" signature at offset 40.
    return b.size() >= 44 && le32(b, 0) == 1 && b.mid(40, 4) == QByteArrayLiteral(" EMF");
}

} // namespace

PictureFormat formatFromContent(const QByteArray &b)
{
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureFormat::Png;
    if (b.size() >= 3 && quint8(b[0]) == 0xFF && quint8(b[1]) == 0xD8 && quint8(b[2]) == 0xFF)
        return PictureFormat::Jpeg;
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return PictureFormat::Gif;
    if (b.startsWith("II*\0") || b.startsWith(QByteArray("MM\0*", 4)))
        return PictureFormat::Tiff;
    if (b.size() >= 18 && b.startsWith("BM") && le32(b, 14) >= 12) // a DIB header follows
        return PictureFormat::Bmp;
    if (isPcx(b))
        return PictureFormat::Pcx;
    if (isEmf(b))
        return PictureFormat::Emf;
    if (isWmf(b))
        return PictureFormat::Wmf;
    if (isIcon(b))
        return PictureFormat::Icon;
    return PictureFormat::Unknown;
}

PictureFormat formatOfFile(const QString &path)
{
    QFile f;
    if (!core::openRegularFile(path, f))
        return PictureFormat::Unknown;
    return formatFromContent(f.read(128));
}

QString thumbnailExtensionList()
{
    return QStringLiteral(".BMP/.JPG/.JPEG/.GIF/.PCX/.PNG/.WMF/.TIF/.TIFF/.ICO/");
}

bool isThumbnailExtension(const QString &upperExt)
{
    return !upperExt.isEmpty() && thumbnailExtensionList().contains(upperExt + QLatin1Char('/'));
}

bool contentAgrees(const QString &ext, PictureFormat content)
{
    using F = PictureFormat;
    if (ext == QLatin1String(".BMP"))
        return content == F::Bmp;
    if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))
        return content == F::Jpeg;
    if (ext == QLatin1String(".GIF"))
        return content == F::Gif;
    if (ext == QLatin1String(".PCX"))
        return content == F::Pcx;
    if (ext == QLatin1String(".PNG"))
        return content == F::Png;
    if (ext == QLatin1String(".TIF") || ext == QLatin1String(".TIFF"))
        return content == F::Tiff;
    if (ext == QLatin1String(".ICO"))
        return content == F::Icon;
    if (ext == QLatin1String(".WMF"))
        return content == F::Unknown || content == F::Wmf || content == F::Emf;
    return false;
}

QByteArray qtFormatName(PictureFormat format)
{
    // TIFF is left to ImageMagick: once its TIFF coder is loaded it owns libtiff's process-wide
    // error handler, which aborts the program when a damaged TIFF read by Qt's plugin reports
    // an error through it.
    switch (format) {
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Icon:
        return "ico";
    default:
        return {};
    }
}

bool qtReads(PictureFormat format)
{
    return !qtFormatName(format).isEmpty();
}

} // namespace graphics
