#pragma once
// A window font as the seven stored values "<owner>.Font.Charset" ... "<owner>.Font.Style".
#include <QString>

namespace core {

class SettingsStore;

// The colour value of the window text system colour, the design colour of every window font.
constexpr int ClWindowText = int(0x80000008u);
// The default character set; Qt fonts have none, so it is written as it is and ignored on reading.
constexpr int DefaultCharset = 1;

struct FontValues
{
    int charset = DefaultCharset;
    int color = ClWindowText; // 0x00BBGGRR, or a system colour (negative)
    int height = 0;           // negative: pixel height at 96 dpi
    QString name;
    QString pitch = QStringLiteral("fpDefault"); // "fpDefault", "fpVariable" or "fpFixed"
    int size = 0;                                // points
    QString style;                               // "fsBold,fsItalic,fsUnderline,fsStrikeOut", those present

    bool operator==(const FontValues &) const = default;

    // A design font given by name and pixel height, as windows declare theirs ("MS Sans Serif", -10).
    static FontValues design(const QString &name, int height);
};

// The point size of a pixel height at 96 dpi.
int pointsFromPixels(int pixels);

// Makes the seven values of `owner` bound to a window font whose design values are `design`.
void bindFontSettings(SettingsStore &store, const QString &owner, const FontValues &design);
// Reads the seven values (design values where none is held).
FontValues readFontSettings(const SettingsStore &store, const QString &owner);
// Sets the seven values from a font, as a save hook does before the store writes them.
void writeFontSettings(SettingsStore &store, const QString &owner, const FontValues &values);

} // namespace core
