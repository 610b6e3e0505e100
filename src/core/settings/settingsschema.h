#pragma once
// The declared names of each window's settings store, in one table per owner.
#include <QList>
#include <QString>

namespace core {

// What the program stores under a name; None marks names that are declared but never used.
// Float holds the value of a decimal spin box.
enum class SettingKind { String, Integer, Boolean, None, Float };

struct SettingDecl
{
    QString name;
    SettingKind kind;
};

// Owner "frmMain": the listing font, window layout, options and user tools.
QList<SettingDecl> mainFormSettings();
// Owner "frmPreview": the preview window's font, picture print width and zoom.
QList<SettingDecl> previewFormSettings();
// Owner "frmThumbnail": the requested thumbnail size.
QList<SettingDecl> thumbnailFormSettings();

// The seven values a window font is stored as, "<owner>.Font.Charset" ... "<owner>.Font.Style".
QList<SettingDecl> fontSettings(const QString &owner);

} // namespace core
