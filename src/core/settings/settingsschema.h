#pragma once
// The declared names of each window's settings store, in one table per owner.
#include <QList>
#include <QString>
#include <QVariant>

namespace core {

// What the program stores under a name; None marks names that are declared but never used.
// Float holds the value of a decimal spin box.
enum class SettingKind { String, Integer, Boolean, None, Float };

struct SettingDecl
{
    QString name;
    SettingKind kind;
    // The value the program puts in place of a missing (or zero) one, where it has one; the
    // store itself still reads a missing value as 0, false or "". Each default lives here only.
    QVariant defaultValue = {};
};

// Owner "frmMain": the listing font, window layout, options and user tools.
QList<SettingDecl> mainFormSettings();
// Owner "frmPreview": the preview window's font, picture print width and zoom.
QList<SettingDecl> previewFormSettings();
// Owner "frmThumbnail": the requested thumbnail size.
QList<SettingDecl> thumbnailFormSettings();

// The declared default of `name` in `decls`; invalid when it has none or is not declared.
QVariant declaredDefault(const QList<SettingDecl> &decls, const QString &name);

// The seven values a window font is stored as, "<owner>.Font.Charset" ... "<owner>.Font.Style".
QList<SettingDecl> fontSettings(const QString &owner);

} // namespace core
