/*
 * Builds the per-owner tables a SettingsStore is constructed from, each entry being a name, the
 * kind stored under it and an optional default. Font blocks come from fontSettings and runs of
 * numbered names from numbered. The store keeps the first declaration of any repeated name.
 */
#include "core/settings/settingsschema.h"

namespace core {

// A linear scan where the first declaration with the name decides; an undeclared name gives an
// invalid QVariant, the same as a name declared without a default.
QVariant declaredDefault(const QList<SettingDecl> &decls, const QString &name)
{
    for (const SettingDecl &d : decls)
        if (d.name == name)
            return d.defaultValue;
    return {};
}

QList<SettingDecl> fontSettings(const QString &owner)
{
    // These names must match the keys the font settings functions build, or reading a font hits
    // undeclared names.
    const QString p = owner + QLatin1String(".Font.");
    return {
        {p + QLatin1String("Charset"), SettingKind::Integer},
        {p + QLatin1String("Color"), SettingKind::Integer},
        {p + QLatin1String("Height"), SettingKind::Integer},
        {p + QLatin1String("Name"), SettingKind::String},
        {p + QLatin1String("Pitch"), SettingKind::String},
        {p + QLatin1String("Size"), SettingKind::Integer},
        {p + QLatin1String("Style"), SettingKind::String},
    };
}

// Appends stem1 up to stem<count>: "Top" with 4 gives Top1 to Top4, and a count below 1 appends
// nothing.
static void numbered(QList<SettingDecl> &list, const char *stem, int count, SettingKind kind)
{
    for (int i = 1; i <= count; ++i)
        list.append({QLatin1String(stem) + QString::number(i), kind});
}

QList<SettingDecl> mainFormSettings()
{
    QList<SettingDecl> s = fontSettings(QStringLiteral("frmMain"));
    s.append({QStringLiteral("NumChildren"), SettingKind::Integer});
    s.append({QStringLiteral("MaxPreviewSize"), SettingKind::Integer, 1000});
    // View > Show Hidden Files; dot files are shown until the user hides them.
    s.append({QStringLiteral("ShowHiddenFiles"), SettingKind::Boolean, true});
    s.append({QStringLiteral("PreviewOpen"), SettingKind::Boolean});
    // Although declared with kind None, these names still have store entries, so they can be read
    // and set by name without throwing.
    numbered(s, "SelectedPath", 4, SettingKind::None);
    numbered(s, "Top", 4, SettingKind::Integer);
    numbered(s, "Left", 4, SettingKind::Integer);
    numbered(s, "Height", 4, SettingKind::Integer);
    numbered(s, "Width", 4, SettingKind::Integer);
    numbered(s, "State", 4, SettingKind::Integer);
    numbered(s, "View", 4, SettingKind::Integer);
    s.append({QStringLiteral("GridLines"), SettingKind::Boolean});
    s.append({QStringLiteral("ExcludeFolders"), SettingKind::Boolean});
    s.append({QStringLiteral("PreviewFontName"), SettingKind::String});
    s.append({QStringLiteral("PreviewFontSize"), SettingKind::Integer});
    s.append({QStringLiteral("PreviewFontBold"), SettingKind::Boolean});
    s.append({QStringLiteral("PreviewFontItalic"), SettingKind::Boolean});
    s.append({QStringLiteral("PreviewFontColor"), SettingKind::Integer});
    numbered(s, "UserTool", 9, SettingKind::String);
    return s;
}

QList<SettingDecl> previewFormSettings()
{
    QList<SettingDecl> s = fontSettings(QStringLiteral("frmPreview"));
    s.append({QStringLiteral("spinWidth.Value"), SettingKind::Float, 3.0});
    s.append({QStringLiteral("Zoom"), SettingKind::Integer});
    return s;
}

QList<SettingDecl> thumbnailFormSettings()
{
    // There are no defaults here, so a missing size reads as 0.
    return {{QStringLiteral("spnHeight.Value"), SettingKind::Integer},
            {QStringLiteral("spnWidth.Value"), SettingKind::Integer}};
}

} // namespace core
