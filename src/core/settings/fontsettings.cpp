/*
 * Maps a window font onto seven store entries named "<owner>.Font.<part>". bindFontSettings sets
 * the design values the store falls back to, readFontSettings reads each entry (the held value,
 * else that design value), and writeFontSettings sets them all. Every name must be declared in the
 * store, or its lookup throws. Without binding first, unset entries read as 0 or empty.
 */
#include "core/settings/fontsettings.h"

#include "core/settings/settingsstore.h"

#include <QStringList>
#include <cmath>

namespace core {

namespace {

QString key(const QString &owner, const char *part)
{
    return owner + QLatin1String(".Font.") + QLatin1String(part);
}

} // namespace

// For example, 10 px gives 7.5, rounded to 8, and 13 px gives 9.75, rounded to 10.
int pointsFromPixels(int pixels)
{
    // Rounded halves away from zero, as the stored sizes were made.
    return int(std::lround(double(pixels) * 72 / 96));
}

FontValues FontValues::design(const QString &name, int height)
{
    FontValues v;
    v.name = name;
    v.height = height;
    // The height is negative by convention, so its magnitude is used: -10 gives 8 points.
    v.size = pointsFromPixels(std::abs(height));
    return v;
}

void bindFontSettings(SettingsStore &store, const QString &owner, const FontValues &design)
{
    // Integers go in as int and strings as QString, the kinds the store compares saved values
    // against.
    store.setBoundDefault(key(owner, "Charset"), design.charset);
    store.setBoundDefault(key(owner, "Color"), design.color);
    store.setBoundDefault(key(owner, "Height"), design.height);
    store.setBoundDefault(key(owner, "Name"), design.name);
    store.setBoundDefault(key(owner, "Pitch"), design.pitch);
    store.setBoundDefault(key(owner, "Size"), design.size);
    store.setBoundDefault(key(owner, "Style"), design.style);
}

FontValues readFontSettings(const SettingsStore &store, const QString &owner)
{
    FontValues v;
    v.charset = store.readInteger(key(owner, "Charset"));
    v.color = store.readInteger(key(owner, "Color"));
    v.height = store.readInteger(key(owner, "Height"));
    v.name = store.readString(key(owner, "Name"));
    v.pitch = store.readString(key(owner, "Pitch"));
    v.size = store.readInteger(key(owner, "Size"));
    v.style = store.readString(key(owner, "Style"));
    return v;
}

void writeFontSettings(SettingsStore &store, const QString &owner, const FontValues &v)
{
    store.setInteger(key(owner, "Charset"), v.charset);
    store.setInteger(key(owner, "Color"), v.color);
    store.setInteger(key(owner, "Height"), v.height);
    store.setString(key(owner, "Name"), v.name);
    store.setString(key(owner, "Pitch"), v.pitch);
    store.setInteger(key(owner, "Size"), v.size);
    store.setString(key(owner, "Style"), v.style);
}

} // namespace core
