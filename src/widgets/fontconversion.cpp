/*
 * Converts between QFont/QColor and the stored font values. Colours are packed with red in the low
 * byte and blue in bits 16 to 23. Fonts store both a point size and a negative pixel height at 96
 * dpi, which fontFromValues compares to tell which of the two was changed.
 */
#include "widgets/fontconversion.h"

#include <QStringList>

namespace widgets {

int colorValue(const QColor &color)
{
    if (!color.isValid())
        return core::ClWindowText;
    // For example QColor(255, 128, 0) packs to 0x0080FF.
    return (color.blue() << 16) | (color.green() << 8) | color.red();
}

QColor colorFromValue(int value)
{
    // Every negative value yields an invalid colour, which callers replace with the palette's.
    if (value < 0)
        return QColor();
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

core::FontValues fontValues(const QFont &font, const QColor &color)
{
    core::FontValues v;
    v.color = colorValue(color);
    v.name = font.family();
    if (font.pointSizeF() > 0) {
        v.size = int(std::lround(font.pointSizeF()));
        // A 12-point font stores size 12 and height -16, since 12 × 96 / 72 = 16.
        v.height = -int(std::lround(font.pointSizeF() * 96 / 72));
    } else if (font.pixelSize() > 0) {
        v.height = -font.pixelSize();
        v.size = core::pointsFromPixels(font.pixelSize());
    }
    // Only a pitch the font was given is stored; otherwise the default stays.
    if (font.resolveMask() & QFont::FixedPitchResolved)
        v.pitch = font.fixedPitch() ? QStringLiteral("fpFixed") : QStringLiteral("fpVariable");
    QStringList style;
    if (font.bold())
        style << QStringLiteral("fsBold");
    if (font.italic())
        style << QStringLiteral("fsItalic");
    if (font.underline())
        style << QStringLiteral("fsUnderline");
    if (font.strikeOut())
        style << QStringLiteral("fsStrikeOut");
    v.style = style.join(QLatin1Char(','));
    return v;
}

QFont fontFromValues(const core::FontValues &v, QColor *color)
{
    // A negative height becomes the pixel size when no size is stored or the size still matches
    // it. Otherwise a positive size is used in points, and a positive height is used as pixels
    // only when neither applies.
    QFont font;
    if (!v.name.isEmpty())
        font.setFamily(v.name);
    // The pixel height is exact; a size that no longer agrees with it was changed on its own.
    if (v.height < 0 && (v.size <= 0 || core::pointsFromPixels(-v.height) == v.size))
        font.setPixelSize(-v.height);
    else if (v.size > 0)
        font.setPointSize(v.size);
    else if (v.height > 0)
        font.setPixelSize(v.height);
    if (v.pitch == QLatin1String("fpFixed")) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    } else if (v.pitch == QLatin1String("fpVariable")) {
        font.setFixedPitch(false);
    }
    // Unknown style names and blanks around commas are ignored; a stored style only ever switches
    // an attribute on.
    for (const QString &s : v.style.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = s.trimmed();
        if (name == QLatin1String("fsBold"))
            font.setBold(true);
        else if (name == QLatin1String("fsItalic"))
            font.setItalic(true);
        else if (name == QLatin1String("fsUnderline"))
            font.setUnderline(true);
        else if (name == QLatin1String("fsStrikeOut"))
            font.setStrikeOut(true);
    }
    if (color)
        *color = colorFromValue(v.color);
    return font;
}
} // namespace widgets
