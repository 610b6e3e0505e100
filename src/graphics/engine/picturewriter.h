#pragma once
// Writing a picture in one of the six target formats with the colour depth and quality the
// user chose: the table of writer parameters, and the encoder (ImageMagick).
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace graphics {

// In the order of the format choices.
enum class TargetFormat { Bmp, Gif, Jpeg, Pcx, Png, Tiff };
// In the order of the colour buttons.
enum class ColorChoice { Colors4, Colors8, Colors16, Colors256, Colors16M };

// What the colour buttons allow for a format and which one it checks; whether the JPEG
// quality applies.
struct FormatRule
{
    QList<ColorChoice> enabled;
    ColorChoice checked;
    bool jpegQuality;
};
FormatRule formatRule(TargetFormat format);

struct WriteParameters
{
    TargetFormat format = TargetFormat::Bmp;
    int bitsPerSample = 8;
    int samplesPerPixel = 1; // 1 with a palette of 2^bitsPerSample colours, 3 for 24-bit RGB
    int reduceTo = 0;        // colours to reduce the picture to first (0: none)
    int jpegQuality = -1;    // 0 to 100 for JPEG; 0 is the lowest quality, never "unset"
    bool lzw = false;        // TIFF compression
};
WriteParameters writeParameters(TargetFormat format, ColorChoice colors, int jpegQuality);

// The extension given to a converted file: "BMP", "GIF", "JPG", "PCX", "PNG", "TIF".
QString extensionText(TargetFormat format);
// "BMP", "GIF", "JPEG", "PCX", "PNG", "TIFF"; false for another name (case ignored).
bool targetFormatFromName(const QString &name, TargetFormat *format);
// The colour choice of a number of colours (4, 8, 16, 256, 16777216); false for another.
bool colorChoiceFromCount(qint64 colors, ColorChoice *choice);

// Encodes an opaque picture (RGB32) into the bytes of the file; empty with `error` set on
// failure.
QByteArray encodePicture(const QImage &picture, const WriteParameters &parameters, QString *error);

} // namespace graphics
