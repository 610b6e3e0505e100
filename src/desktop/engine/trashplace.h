#pragma once
// The trash as a place to look at: every trash folder the user owns, what each holds, and
// the folder sizes the trash keeps in its directorysizes file. Reading only: nothing here
// creates a trash folder or mounts anything.
#include "core/job/job.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <sys/types.h>

namespace desktop {

struct TrashFolder
{
    QByteArray path;   // holds files/ and info/
    QByteArray topDir; // the folder relative record paths are joined with
    bool home = false;
};

// The trash folders of one user: the home trash, then for each mounted file system (pseudo
// ones left out) $topdir/.Trash/$uid (only under a real, sticky $topdir/.Trash) and
// $topdir/.Trash-$uid. A trash folder counts only when it, its files/ and its info/ are real
// folders (not links) and it belongs to the user, so nobody else can plant records or
// redirect a restore.
class TrashDirectories
{
public:
    // `mountInfo` is a text in the format of /proc/self/mountinfo.
    static QList<TrashFolder> list(const QByteArray &homeTrash, const QByteArray &mountInfo, uid_t uid);
    // The user's trashes now: $XDG_DATA_HOME/Trash and /proc/self/mountinfo.
    static QList<TrashFolder> list();
};

// The trash folder among `folders` that holds `path` (the folder itself or anything below it),
// or none: what is in a trash is only looked at, never changed in place.
const TrashFolder *trashFolderHolding(const QByteArray &path, const QList<TrashFolder> &folders);

// One parsed .trashinfo record. A damaged record (no [Trash Info] header first, no Path, an
// empty Path, a ".." segment, a bad escape or a NUL byte) has no path: it is shown but can
// never be restored, so a record cannot send an item outside its place.
struct TrashInfo
{
    QByteArray path;        // absolute, raw bytes; empty when damaged
    QDateTime deletionDate; // invalid when missing or malformed
    bool damaged = true;
};

// `topDir` is the folder a relative Path is joined with.
TrashInfo parseTrashInfo(const QByteArray &text, const QByteArray &topDir);

struct TrashItem
{
    QByteArray trashDir;     // the trash folder
    QByteArray name;         // the name under files/ (and info/ with ".trashinfo")
    QByteArray originalPath; // empty when damaged
    QDateTime deletionDate;  // invalid when unknown
    bool damaged = true;
    bool isDir = false;
    qint64 size = -1; // bytes of disk blocks (as du -B1 counts); -1 unless sizes were asked for

    QByteArray filesPath() const { return trashDir + "/files/" + name; }
    QByteArray infoPath() const { return trashDir + "/info/" + name + ".trashinfo"; }
    bool restorable() const { return !damaged; }
};

// Lists the items of some trash folders on the job's thread. A record without its item and
// an item without its record are left out of the list and only counted.
class TrashListing : public core::Job
{
public:
    explicit TrashListing(QList<TrashFolder> folders) : m_folders(std::move(folders)) {}

    // Also measure each item; folders take their sizes from (and bring up to date) the
    // trash's directorysizes file.
    void setComputeSizes(bool on) { m_sizes = on; }

    State run();

    // Once ended.
    QList<TrashItem> items() const { return m_items; }
    int recordsWithoutItem() const { return m_recordsWithoutItem; }
    int itemsWithoutRecord() const { return m_itemsWithoutRecord; }

private:
    QList<TrashFolder> m_folders;
    bool m_sizes = false;
    QList<TrashItem> m_items;
    int m_recordsWithoutItem = 0;
    int m_itemsWithoutRecord = 0;
};

// The bytes of disk blocks `path` and everything below it take, each hard-linked file once,
// as `du -B1 -s` counts them; -1 when `path` cannot be examined or the walk was cancelled.
qint64 diskUsage(const QByteArray &path, const std::atomic<bool> *cancel = nullptr);

// The directorysizes file of one trash folder: "size mtime percent-encoded-name" per trashed
// folder, mtime being that of the folder's .trashinfo in seconds.
class TrashSizeCache
{
public:
    explicit TrashSizeCache(const QByteArray &trashDir) : m_trashDir(trashDir) {}

    // The sizes of the trashed folders `names`: a line whose mtime still matches its record
    // is taken as it is, others are measured; lines of folders no longer in the trash are
    // dropped. The file is rewritten (through a temporary) only when it changed. Names not
    // measurable are left out of the answer.
    QHash<QByteArray, qint64> update(const QList<QByteArray> &names,
                                     const std::atomic<bool> *cancel = nullptr, QString *error = nullptr);

    // Drops the line of `name` (an item restored or deleted), rewriting the file only when
    // it had one.
    bool forget(const QByteArray &name, QString *error = nullptr);
    bool forget(const QSet<QByteArray> &names, QString *error = nullptr);

    struct Line
    {
        qint64 size = 0;
        qint64 mtime = 0;
    };
    // The lines of a directorysizes text by decoded name; malformed lines are left out.
    static QHash<QByteArray, Line> parse(const QByteArray &text);

private:
    bool write(QList<QPair<QByteArray, Line>> lines, QString *error);

    QByteArray m_trashDir;
};

// A deletion date as trash-list prints it, "YYYY-MM-DD HH:MM:SS", or question marks in its shape
// when the record has none.
QString trashListDate(const QDateTime &date);

// The restorable items recorded for `original` (an absolute path); with `deletedAt` (a date
// as trashListDate writes it) not empty, only those deleted then.
QList<TrashItem> trashItemsFor(const QList<TrashItem> &items, const QByteArray &original,
                               const QString &deletedAt = {});

// The trash folders on the file system that holds `path`; false with errno set when `path`
// cannot be examined.
bool trashFoldersOnVolumeOf(const QList<TrashFolder> &folders, const QByteArray &path,
                            QList<TrashFolder> *out);

} // namespace desktop
