#pragma once
// The freedesktop.org trash: $XDG_DATA_HOME/Trash for the home volume, $topdir/.Trash/$uid
// or $topdir/.Trash-$uid on other volumes, each with files/ and info/*.trashinfo, so that
// the desktop's trash lists and restores what we put there.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace desktop {

struct TrashEntry
{
    QString trashDir;     // the trash folder holding files/ and info/
    QString name;         // the name under files/
    QString originalPath; // absolute, decoded losslessly
    QDateTime deletionDate;
    QString filesPath() const { return trashDir + QStringLiteral("/files/") + name; }
    QString infoPath() const
    {
        return trashDir + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    }
};

class Trash
{
public:
    // `homeTrash` empty means $XDG_DATA_HOME/Trash.
    explicit Trash(const QString &homeTrash = {});

    static QString defaultHomeTrash();
    QString homeTrash() const { return m_homeTrash; }

    // The trash folder an item at `path` goes to (created when missing), or empty with
    // `error` set when its volume has none that may be used.
    QString trashDirFor(const QString &path, QString *error = nullptr) const;

    // Moves `path` into its trash. Returns the entry, or an entry with an empty name and
    // `error` set; the item is then untouched. `noTrash` tells that the item's volume has no
    // trash that may be used (rather than that the move failed).
    TrashEntry moveToTrash(const QString &path, QString *error = nullptr, bool *noTrash = nullptr) const;

    // Puts an entry back at its original path; never replaces an existing item there.
    static bool restore(const TrashEntry &entry, QString *error = nullptr);

    // The entries of one trash folder (records whose item is missing are left out).
    static QList<TrashEntry> entries(const QString &trashDir);
    static bool readInfo(const QString &trashDir, const QString &name, TrashEntry *entry);

    // Percent-encoding of a path's bytes as in a URI path ("/" kept).
    static QByteArray encodeInfoPath(const QByteArray &bytes);
    static QByteArray decodeInfoPath(const QByteArray &encoded);

private:
    QString findTrashDir(const QByteArray &absolutePath, quint64 device, QString *error) const;

    QString m_homeTrash;
    mutable QHash<quint64, QString> m_dirs; // trash folder by device, once it is known to be usable
    TrashEntry moveInto(const QString &trashDir, const QByteArray &abs, QString *error,
                        bool *crossDevice) const;
    mutable QByteArray m_lastParent; // the folder of the item trashed last, and its trash folder
    mutable QString m_lastTrash;
    mutable qint64 m_dateSecond = -1;
    mutable QByteArray m_dateText;
};

} // namespace desktop
