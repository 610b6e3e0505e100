#include "options/engine/options.h"

#include "core/settings/settingsstore.h"

#include <QStringList>
#include <algorithm>

namespace options {

namespace {
const QString kGridLines = QStringLiteral("GridLines");
const QString kExcludeFolders = QStringLiteral("ExcludeFolders");
const QString kMaxPreviewSize = QStringLiteral("MaxPreviewSize");
const QString kName = QStringLiteral("PreviewFontName");
const QString kSize = QStringLiteral("PreviewFontSize");
const QString kBold = QStringLiteral("PreviewFontBold");
const QString kItalic = QStringLiteral("PreviewFontItalic");
const QString kColor = QStringLiteral("PreviewFontColor");
} // namespace

GeneralOptions loadGeneralOptions(const core::SettingsStore &store)
{
    GeneralOptions o;
    o.gridLines = store.readBoolean(kGridLines);
    o.excludeFolders = store.readBoolean(kExcludeFolders);
    o.maxPreviewKb = store.readInteger(kMaxPreviewSize);
    return o;
}

void storeGeneralOptions(core::SettingsStore &store, const GeneralOptions &o)
{
    store.setBoolean(kGridLines, o.gridLines);
    store.setBoolean(kExcludeFolders, o.excludeFolders);
    store.setInteger(kMaxPreviewSize, std::clamp(o.maxPreviewKb, MinPreviewKb, MaxPreviewKb));
}

core::FontValues previewFontValues(const core::SettingsStore &store)
{
    core::FontValues v;
    v.height = 0; // given in points
    const QString name = store.readString(kName);
    if (name.isEmpty()) {
        v.name = QStringLiteral("MS Sans Serif");
        v.size = 8;
        v.color = 0; // black
        return v;
    }
    v.name = name;
    v.size = store.readInteger(kSize);
    v.color = store.readInteger(kColor);
    QStringList style;
    if (store.readBoolean(kBold))
        style << QStringLiteral("fsBold");
    if (store.readBoolean(kItalic))
        style << QStringLiteral("fsItalic");
    v.style = style.join(QLatin1Char(','));
    return v;
}

void storePreviewFont(core::SettingsStore &store, const core::FontValues &font)
{
    const QStringList style = font.style.split(QLatin1Char(','), Qt::SkipEmptyParts);
    store.setString(kName, font.name);
    store.setInteger(kSize, font.size);
    store.setInteger(kColor, font.color);
    store.setBoolean(kBold, style.contains(QLatin1String("fsBold")));
    store.setBoolean(kItalic, style.contains(QLatin1String("fsItalic")));
}

QString fontDescription(const QString &name, int points)
{
    return name + QLatin1String(", ") + QString::number(points) + QLatin1String(" points");
}

} // namespace options
