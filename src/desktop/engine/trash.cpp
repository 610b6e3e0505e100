/*
 * Moves items into the freedesktop.org trash and reads, lists and restores them, working on raw
 * path bytes so that names which are not UTF-8 survive. moveToTrash gets a trash folder from
 * trashDirFor, which finds or creates one for each device and caches it. moveInto then reserves a
 * free name by creating the info record exclusively, before it renames the item under files/.
 * readInfo parses one record, entries lists a trash folder through its records, and restore
 * renames an item back and then deletes its record. The Trash object keeps mutable caches, so its
 * const methods still change its state.
 */
#include "desktop/engine/trash.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/renamenoreplace.h"
#include "core/fs/volumes.h"
#include "core/text/errnotext.h"
#include "core/text/percentencoding.h"

#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// Creates `dir` with mode 0700 unless it exists; an existing one must be a real folder
// of ours, so that nobody can plant a link that redirects what we trash.
bool ensurePrivateDir(const QByteArray &dir, bool checkOwner)
{
    // lstat rather than stat, so a symbolic link to a folder is refused instead of followed.
    struct stat st;
    if (::lstat(dir.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) && (!checkOwner || st.st_uid == ::getuid());
    if (::mkdir(dir.constData(), 0700) == 0)
        return true;
    // Another process may create the folder between the lstat and the mkdir; on EEXIST it must
    // pass the same checks as a folder that already existed.
    return errno == EEXIST && ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (!checkOwner || st.st_uid == ::getuid());
}

bool ensureTrashLayout(const QByteArray &trash, bool checkOwner)
{
    // Only the trash folder itself may be checked for its owner; files/ and info/ only have to be
    // real folders.
    return ensurePrivateDir(trash, checkOwner) && ensurePrivateDir(trash + "/files", false) &&
           ensurePrivateDir(trash + "/info", false);
}

// mkdir -p on raw bytes, so that names which are not UTF-8 survive.
bool makePath(const QByteArray &path, mode_t mode = 0777)
{
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) == 0)
        return path.isEmpty() || S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    // Parents are made first, one recursion a level: "/a/b" makes "/a" and then "/a/b", and a
    // slash at position 0 stops at the root. EEXIST counts as success because another process may
    // create a level meanwhile.
    if (slash > 0 && !makePath(path.left(slash), mode))
        return false;
    return ::mkdir(path.constData(), mode) == 0 || errno == EEXIST;
}

// Device of `path`, or of its nearest existing ancestor.
dev_t deviceOf(QByteArray path)
{
    struct stat st;
    // Walks up a level at a time, so a trash folder that does not exist yet still gets the device
    // of the folder that will hold it; 0 only when not even "/" can be read.
    while (!path.isEmpty()) {
        if (::stat(path.constData(), &st) == 0)
            return st.st_dev;
        const qsizetype slash = path.lastIndexOf('/');
        path = slash <= 0 ? QByteArray("/") : path.left(slash);
        if (path == "/" && ::stat("/", &st) == 0)
            return st.st_dev;
    }
    return 0;
}

QByteArray absoluteBytes(const QString &path)
{
    QByteArray p = core::encodePath(path);
    if (!p.startsWith('/')) {
        char buf[4096];
        // A relative path is made absolute against the working folder; when getcwd fails it stays
        // relative.
        if (::getcwd(buf, sizeof buf))
            p = QByteArray(buf) + '/' + p;
    }
    // "/a/b/" becomes "/a/b" while "/" stays, so paths compare equal and split correctly at their
    // last slash.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

} // namespace

Trash::Trash(const QString &homeTrash) : m_homeTrash(homeTrash.isEmpty() ? defaultHomeTrash() : homeTrash) {}

QString Trash::defaultHomeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

QByteArray Trash::encodeInfoPath(const QByteArray &bytes)
{
    // Only "/" stays beside the unreserved characters, so a record is always one line.
    return core::percentEncode(bytes, "/");
}

QByteArray Trash::decodeInfoPath(const QByteArray &encoded)
{
    return core::percentDecode(encoded);
}

QString Trash::trashDirFor(const QString &path, QString *error) const
{
    const QByteArray abs = absoluteBytes(path);
    struct stat st;
    if (::lstat(abs.constData(), &st) != 0) {
        if (error)
            *error = core::errnoText(errno);
        return {};
    }
    // Keyed by the device of the item itself, and lstat makes a mount point count for the volume
    // mounted there. Only usable folders are stored, so a failed lookup is tried afresh next time.
    const auto cached = m_dirs.constFind(quint64(st.st_dev));
    if (cached != m_dirs.constEnd())
        return *cached;
    const QString dir = findTrashDir(abs, st.st_dev, error);
    if (!dir.isEmpty())
        m_dirs.insert(quint64(st.st_dev), dir);
    return dir;
}

QString Trash::findTrashDir(const QByteArray &abs, quint64 device, QString *error) const
{
    const dev_t dev = dev_t(device);
    const QByteArray home = absoluteBytes(m_homeTrash);
    // Every item on the volume of the home trash goes there, whatever its mount point; deviceOf
    // works even before the home trash exists.
    if (dev == deviceOf(home)) {
        // A fresh account may not have $XDG_DATA_HOME yet.
        const QByteArray dataHome = home.left(std::max<qsizetype>(1, home.lastIndexOf('/')));
        if (!makePath(dataHome, 0700) || !ensureTrashLayout(home, false)) {
            if (error)
                *error = QStringLiteral("the trash folder %1 cannot be used").arg(core::decodePath(home));
            return {};
        }
        return core::decodePath(home);
    }
    const QByteArray top = core::mountPointOf(abs);
    // The root's mount point "/" would give "//.Trash"; the empty prefix gives "/.Trash".
    const QByteArray topPrefix = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    // An administrator's $topdir/.Trash must be a real sticky folder, never a link.
    const QByteArray shared = topPrefix + "/.Trash";
    struct stat sst;
    // The shared folder is used only when it is a real folder with the sticky bit, and then only
    // through the user's own subfolder, which must belong to the user; otherwise, or when that
    // subfolder cannot be set up, $topdir/.Trash-$uid is tried.
    if (::lstat(shared.constData(), &sst) == 0 && S_ISDIR(sst.st_mode) && (sst.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        if (ensureTrashLayout(mine, true))
            return core::decodePath(mine);
    }
    const QByteArray own = topPrefix + "/.Trash-" + uid;
    if (ensureTrashLayout(own, true))
        return core::decodePath(own);
    if (error)
        *error = QStringLiteral("there is no trash on the volume %1")
                     .arg(core::displayName(core::decodePath(top)));
    return {};
}

TrashEntry Trash::moveToTrash(const QString &path, QString *error, bool *noTrash) const
{
    if (noTrash)
        *noTrash = false;
    const QByteArray abs = absoluteBytes(path);
    const QByteArray parent = core::folderOf(abs);
    // The items of one folder nearly always share its volume, so its trash folder is
    // remembered; an item on another volume (a mount point) fails its rename across
    // volumes and is looked up properly.
    if (!m_lastTrash.isEmpty() && parent == m_lastParent) {
        bool crossDevice = false;
        QString why;
        const TrashEntry e = moveInto(m_lastTrash, abs, &why, &crossDevice);
        if (!crossDevice) {
            if (error)
                *error = why;
            return e;
        }
    }
    QString why;
    const QString trashDir = trashDirFor(path, &why);
    if (trashDir.isEmpty()) {
        struct stat st;
        if (noTrash)
            *noTrash = ::lstat(abs.constData(), &st) == 0;
        if (error)
            *error = why;
        return {};
    }
    m_lastParent = parent;
    m_lastTrash = trashDir;
    return moveInto(trashDir, abs, error, nullptr);
}

TrashEntry Trash::moveInto(const QString &trashDir, const QByteArray &abs, QString *error,
                           bool *crossDevice) const
{
    TrashEntry entry;
    const QByteArray trash = core::encodePath(trashDir);
    // Refuses the trash folder itself, anything inside it and any folder that contains it, since
    // each would put the trash inside the trash.
    if (abs == trash || abs.startsWith(trash + '/') || trash.startsWith(abs + '/')) {
        if (error)
            *error = QStringLiteral("the trash cannot hold itself");
        return entry;
    }

    // Paths in a volume's own trash are relative to its top folder, so they stay right
    // when the volume is mounted elsewhere; the home trash records absolute paths.
    QByteArray recorded = abs;
    const bool homeTrash = trashDir == core::decodePath(absoluteBytes(m_homeTrash));
    if (!homeTrash) {
        // For "/mnt/usb/.Trash/1000" the top is "/mnt/usb/.Trash" less "/.Trash", so "/mnt/usb";
        // "/mnt/usb/.Trash-1000" also gives "/mnt/usb", and "/mnt/usb/a/b" is recorded as "a/b". A
        // trash at the root leaves an empty top, and the path loses only its leading slash.
        const qsizetype cut = trash.lastIndexOf('/');
        QByteArray top = trash.left(cut);
        if (top.endsWith("/.Trash"))
            top.chop(7);
        if (!top.isEmpty() && abs.startsWith(top + '/'))
            recorded = abs.mid(top.size() + 1);
        else if (top.isEmpty())
            recorded = abs.mid(1);
    }

    // Local time without a zone, as the record format asks; formatted once a second.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_dateSecond) {
        m_dateSecond = second;
        m_dateText =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    }
    const QByteArray info =
        "[Trash Info]\nPath=" + encodeInfoPath(recorded) + "\nDeletionDate=" + m_dateText + "\n";

    const QByteArray base = core::fileNameOf(abs);
    // Split "name.ext" so that a second "a.txt" becomes "a.2.txt" and keeps its type.
    QByteArray stem = base, ext;
    // dot > 0 keeps a leading-dot name whole, so ".bashrc" becomes ".bashrc.2"; "a.tar.gz" splits
    // at its last dot and becomes "a.tar.2.gz".
    const qsizetype dot = base.lastIndexOf('.');
    if (dot > 0) {
        stem = base.left(dot);
        ext = base.mid(dot);
    }
    for (int n = 1; n < 100000; ++n) {
        const QByteArray name = n == 1 ? base : stem + '.' + QByteArray::number(n) + ext;
        const QByteArray infoPath = trash + "/info/" + name + ".trashinfo";
        // The record is created first and exclusively: it reserves the name.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            // A name too long for the record, which adds ".trashinfo", is retried with the stem
            // cut to 150 bytes; n has moved on, so the shorter name carries ".2".
            if (errno == ENAMETOOLONG && n == 1 && base.size() > 200) {
                stem = stem.left(150);
                continue;
            }
            if (error)
                *error = core::errnoText(errno);
            return entry;
        }
        // A short write counts as a failure, and the record is removed so that it does not reserve
        // a name for an item that never arrived.
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        if (!written) {
            const int e = errno;
            ::unlink(infoPath.constData());
            if (error)
                *error = core::errnoText(e);
            return entry;
        }
        const QByteArray filesPath = trash + "/files/" + name;
        // The record reserved the name, so even the last fallback (check, then rename) cannot
        // replace another item's file.
        if (const int e = core::renameNoReplace(abs, filesPath); e != 0) {
            ::unlink(infoPath.constData());
            // The record is already gone on every failure; EEXIST or ENOTEMPTY mean files/ holds
            // this name without a record, so the next name is tried.
            if (e == EEXIST || e == ENOTEMPTY)
                continue; // a leftover item without its record
            // Only the fast path of moveToTrash passes crossDevice; it gets an empty entry with no
            // error and repeats the move through trashDirFor.
            if (e == EXDEV && crossDevice) {
                *crossDevice = true;
                return entry;
            }
            if (error)
                *error = core::errnoText(e);
            return entry;
        }
        entry.trashDir = trashDir;
        entry.name = core::decodePath(name);
        entry.originalPath = core::decodePath(abs);
        entry.deletionDate = QDateTime::fromSecsSinceEpoch(second);
        return entry;
    }
    if (error)
        *error = QStringLiteral("no free name in the trash");
    return entry;
}

bool Trash::readInfo(const QString &trashDir, const QString &name, TrashEntry *entry)
{
    TrashEntry e;
    e.trashDir = trashDir;
    e.name = name;
    QByteArray content;
    const int fd = ::open(core::encodePath(e.infoPath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    ssize_t n;
    // Reading stops once about 1 MiB is held (at most one buffer more), so an oversized record
    // cannot use unbounded memory.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && content.size() < 1 << 20)
        content.append(buf, n);
    ::close(fd);
    const QList<QByteArray> lines = content.split('\n');
    bool inGroup = false;
    QByteArray path;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Keys count only inside the [Trash Info] group, and a later Path= line replaces an
        // earlier one.
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        if (line.startsWith("Path="))
            path = decodeInfoPath(line.mid(5));
        else if (line.startsWith("DeletionDate="))
            e.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
    }
    // A record without Path is unusable; a missing or unparsable DeletionDate only leaves the date
    // invalid.
    if (path.isEmpty())
        return false;
    // Mirrors moveInto: "Path=a/b" in "/mnt/usb/.Trash-1000" gives "/mnt/usb/a/b", and for a trash
    // at the root the empty top gives "/a/b".
    if (!path.startsWith('/')) {
        // Relative to the folder that holds the trash folder (the volume's top).
        QByteArray top = core::encodePath(trashDir);
        top = top.left(top.lastIndexOf('/'));
        if (top.endsWith("/.Trash"))
            top.chop(7);
        path = top + '/' + path;
    }
    e.originalPath = core::decodePath(path);
    *entry = e;
    return true;
}

QList<TrashEntry> Trash::entries(const QString &trashDir)
{
    QList<QByteArray> names;
    core::FolderWalker info(core::encodePath(trashDir) + "/info");
    info.setMaxDepth(1);
    info.setVisitor([&](const core::WalkEntry &e) {
        const QByteArray n = e.rawName();
        if (n.endsWith(".trashinfo"))
            names << n.chopped(10);
        return core::FolderWalker::Continue;
    });
    info.run();
    QList<TrashEntry> out;
    for (const QByteArray &name : names) {
        TrashEntry e;
        struct stat st;
        // lstat, so a symbolic link under files/ is listed even when its target is gone.
        if (readInfo(trashDir, core::decodePath(name), &e) &&
            ::lstat(core::encodePath(e.filesPath()).constData(), &st) == 0)
            out << e;
    }
    return out;
}

bool Trash::restore(const TrashEntry &entry, QString *error)
{
    const QByteArray from = core::encodePath(entry.filesPath());
    const QByteArray to = core::encodePath(entry.originalPath);
    const QByteArray parent = core::folderOf(to);
    // The original folder may be gone; it is recreated with mode 0777 less the umask.
    if (!makePath(parent)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1")
                         .arg(core::displayName(core::decodePath(parent)));
        return false;
    }
    // The record is deleted only after the item is back, so a failed restore leaves the entry
    // listed; a record that cannot be deleted is not reported.
    if (const int e = core::renameNoReplace(from, to); e != 0) {
        if (error)
            *error = e == EEXIST || e == ENOTEMPTY
                         ? QStringLiteral("%1 already exists").arg(core::displayName(entry.originalPath))
                         : core::errnoText(e);
        return false;
    }
    ::unlink(core::encodePath(entry.infoPath()).constData());
    return true;
}

} // namespace desktop
