/*
 * Maps the user's format and colour choices to writer settings and encodes a picture with
 * ImageMagick. `formatRule` says which colour buttons a target allows and which is checked, and
 * `writeParameters` turns format, colour choice and quality into `WriteParameters`.
 * `encodePicture` then uses only those parameters to pick a colour reduction, a coder and its
 * options. `extensionText`, `targetFormatFromName` and `colorChoiceFromCount` look values up by
 * position, so their tables must stay in the order of `TargetFormat` and `ColorChoice`.
 */
#include "graphics/engine/picturewriter.h"

#include "graphics/engine/pictureloader.h"

#include <Magick++.h>

namespace graphics {

FormatRule formatRule(TargetFormat format)
{
    using C = ColorChoice;
    switch (format) {
    case TargetFormat::Gif:
        return {{C::Colors4, C::Colors8, C::Colors16, C::Colors256}, C::Colors256, false};
    case TargetFormat::Jpeg:
        return {{C::Colors16M}, C::Colors16M, true};
    case TargetFormat::Png:
        return {{C::Colors256, C::Colors16M}, C::Colors16M, false};
    case TargetFormat::Bmp:
    case TargetFormat::Pcx:
    case TargetFormat::Tiff:
        break;
    }
    // BMP, PCX and TIFF share this rule: 16, 256 or 16M colours, with 16M checked and no quality.
    return {{C::Colors16, C::Colors256, C::Colors16M}, C::Colors16M, false};
}

WriteParameters writeParameters(TargetFormat format, ColorChoice colors, int jpegQuality)
{
    WriteParameters p;
    p.format = format;
    switch (format) {
    case TargetFormat::Bmp:
    case TargetFormat::Pcx:
        // With 16M colours the picture is written as 24-bit RGB; 16 colours reduce to 16; any
        // other choice keeps one sample of 8 bits, so `encodePicture` reduces to 1 << 8 = 256
        // colours.
        if (colors == ColorChoice::Colors16M)
            p.samplesPerPixel = 3;
        else if (colors == ColorChoice::Colors16)
            p.reduceTo = 16;
        break;
    case TargetFormat::Gif:
        // The palette size follows from the bits: Colors8 gives 3 bits, which `encodePicture`
        // turns into 1 << 3 = 8 colours.
        p.bitsPerSample = colors == ColorChoice::Colors4    ? 2
                          : colors == ColorChoice::Colors8  ? 3
                          : colors == ColorChoice::Colors16 ? 4
                                                            : 8;
        break;
    case TargetFormat::Jpeg:
        p.jpegQuality = qBound(0, jpegQuality, 100);
        break;
    case TargetFormat::Png:
        if (colors == ColorChoice::Colors16M)
            p.samplesPerPixel = 3;
        break;
    case TargetFormat::Tiff:
        p.lzw = true;
        // `samplesPerPixel` stays 1 here, but the TIFF branch of `encodePicture` looks only at
        // `reduceTo`: Colors256 gives 256, Colors16 gives 16, and 16M gives 0, which means no
        // reduction.
        p.reduceTo = colors == ColorChoice::Colors256 ? 256 : colors == ColorChoice::Colors16 ? 16 : 0;
        break;
    }
    return p;
}

QString extensionText(TargetFormat format)
{
    // Indexed by the enum value, so Jpeg (2) gives "JPG" and Tiff (5) gives "TIF".
    static const char *const texts[] = {"BMP", "GIF", "JPG", "PCX", "PNG", "TIF"};
    return QLatin1String(texts[int(format)]);
}

bool targetFormatFromName(const QString &name, TargetFormat *format)
{
    static const char *const names[] = {"BMP", "GIF", "JPEG", "PCX", "PNG", "TIFF"};
    for (int i = 0; i < 6; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            *format = TargetFormat(i);
            return true;
        }
    return false;
}

bool colorChoiceFromCount(qint64 colors, ColorChoice *choice)
{
    // Each position is the matching `ColorChoice`: 256 gives index 3, which is Colors256.
    const qint64 counts[] = {4, 8, 16, 256, 16777216};
    for (int i = 0; i < 5; ++i)
        if (colors == counts[i]) {
            *choice = ColorChoice(i);
            return true;
        }
    return false;
}

namespace {

// Sets the target colour count, maps the pixels onto that many colours, and marks the image as
// palette type so the writer stores indices rather than RGB.
void reduce(Magick::Image &image, int colors)
{
    image.quantizeColors(size_t(colors));
    image.quantize();
    image.type(Magick::PaletteType);
}

} // namespace

QByteArray encodePicture(const QImage &picture, const WriteParameters &p, QString *error)
{
    initImaging();
    // An RGB32 picture is used as it is; any other format is first flattened onto white.
    const QImage rgb = picture.format() == QImage::Format_RGB32 ? picture : onWhite(picture);
    if (rgb.isNull()) {
        *error = QStringLiteral("no picture");
        return {};
    }
    try {
        // RGB32 rows are B, G, R and an opaque alpha byte on this byte order.
        QImage packed = rgb;
        // The pixel constructor reads one run of width * 4 bytes a row, so a picture whose rows
        // are wider is copied into tightly packed rows first.
        if (packed.bytesPerLine() != packed.width() * 4)
            packed = packed.copy();
        Magick::Image image(size_t(packed.width()), size_t(packed.height()), "BGRA", Magick::CharPixel,
                            packed.constBits());
        image.quiet(true);
        // Drops the alpha byte, which is always opaque here, so no writer adds a transparency
        // channel.
        image.matte(false);
        image.depth(8);
        const bool palette = p.samplesPerPixel == 1;
        switch (p.format) {
        case TargetFormat::Bmp:
        case TargetFormat::Pcx:
            if (palette)
                reduce(image, p.reduceTo > 0 ? p.reduceTo : 1 << p.bitsPerSample);
            else
                image.type(Magick::TrueColorType);
            if (p.format == TargetFormat::Bmp) {
                // The Windows 3 header (BITMAPINFOHEADER), uncompressed: what every reader takes.
                image.compressType(Magick::NoCompression);
                image.magick("BMP3");
            } else {
                image.magick("PCX");
            }
            break;
        case TargetFormat::Gif:
            reduce(image, 1 << p.bitsPerSample);
            image.magick("GIF");
            break;
        case TargetFormat::Jpeg:
            // ImageMagick takes 0 for "its default"; the lowest quality is what 0 asks for,
            // and JPEG's quality scale makes 1 the same.
            image.quality(size_t(std::max(1, p.jpegQuality)));
            image.type(Magick::TrueColorType);
            image.magick("JPEG");
            break;
        case TargetFormat::Png:
            if (palette) {
                reduce(image, 256);
                image.magick("PNG8");
            } else {
                image.magick("PNG24");
            }
            // zlib level 1 with adaptive row filters: a few per cent larger than level 7 on
            // photographs, several times faster (ImageMagick's PNG quality is 10 x level + filter).
            image.quality(15);
            break;
        case TargetFormat::Tiff:
            if (p.reduceTo > 0)
                reduce(image, p.reduceTo);
            // Written as 24-bit RGB whatever the reduction, 8 bits a sample, LZW.
            image.type(Magick::TrueColorType);
            image.depth(8);
            image.compressType(Magick::LZWCompression);
            image.magick("TIFF");
            break;
        }
        Magick::Blob blob;
        image.write(&blob);
        return QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
    }
    return {};
}

} // namespace graphics
