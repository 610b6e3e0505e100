#pragma once
// A window's settings store: the declared values of one owner, held in memory and kept in
// $XDG_CONFIG_HOME/quorvane/<owner>.json, with the window's own placement beside them.
#include "core/settings/settingsschema.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <optional>

namespace core {

// The owner window's normal position, its state (0 normal, 1 minimised, 2 maximised), whether it
// is the main window and the screen resolution when saved ("%dx%d").
struct WindowPlacement
{
    std::optional<int> left, top, width, height;
    int state = 0;
    bool mainForm = false;
    QString screenRes;
};

class SettingsStore : public QObject
{
    Q_OBJECT
public:
    SettingsStore(const QString &owner, const QList<SettingDecl> &decls, QObject *parent = nullptr);

    QString owner() const { return m_owner; }
    QList<SettingDecl> declarations() const;
    QString filePath() const;

    // Replaces every value with the file's. A missing, unreadable or damaged file reads as
    // empty; a value of a kind JSON cannot hold for a setting (array, object, null) is skipped.
    void load();
    // Emits preSave(), then writes every value atomically. Returns false when the file could
    // not be written (errorString() says why); the old file is then left as it was.
    bool save();
    QString errorString() const { return m_error; }

    // Reads convert between kinds: a missing value reads as 0, false or "" (a bound value as
    // its design value); a string reads as an integer when it is a decimal number (truncated
    // toward zero, else 0) and as true exactly when it is "True"; a boolean reads as 0/1 and
    // "True"/"False". An undeclared name throws AppError "No such setting: "<name>"".
    int readInteger(const QString &name) const;
    bool readBoolean(const QString &name) const;
    QString readString(const QString &name) const;
    double readFloat(const QString &name) const;

    void setInteger(const QString &name, int value);
    void setBoolean(const QString &name, bool value);
    void setString(const QString &name, const QString &value);
    void setFloat(const QString &name, double value);

    // The schema's default of a declared name (invalid when it has none); throws like a read
    // for an undeclared name.
    QVariant declaredDefault(const QString &name) const;

    bool hasValue(const QString &name) const;
    void clearValue(const QString &name);
    // The value held, as QString, int, bool or double; invalid when none is held.
    QVariant value(const QString &name) const;

    // Binds a value to a window property whose design value is `designValue`: it is saved only
    // when it differs from that value, and removed from the file otherwise.
    void setBoundDefault(const QString &name, const QVariant &designValue);

    WindowPlacement placement() const { return m_placement; }
    void setPlacement(const WindowPlacement &placement) { m_placement = placement; }

signals:
    // Runs immediately before every save, so owners can refresh the values they keep.
    void preSave();

private:
    struct Entry
    {
        SettingDecl decl;
        QVariant value;
        QVariant design; // valid for bound values
    };
    const Entry &entry(const QString &name) const;
    Entry &entry(const QString &name);
    const QVariant &effective(const QString &name) const;
    bool sameAsDesign(const Entry &e) const;

    QString m_owner;
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    WindowPlacement m_placement;
    QJsonObject m_foreign; // keys of a newer or older version, kept as they were
    QString m_error;
};

// Conversions of the store, usable on any held value.
int settingToInteger(const QVariant &value);
bool settingToBoolean(const QVariant &value);
QString settingToString(const QVariant &value);
double settingToFloat(const QVariant &value);

} // namespace core
