#include "desktop/engine/trashplace.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/safeoutputfile.h"
#include "core/fs/volumes.h"
#include "core/text/errnotext.h"
#include "core/text/percentencoding.h"
#include "desktop/engine/trash.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// Reads a small regular file without following a link and without blocking on a FIFO.
bool readSmallFile(const QByteArray &path, QByteArray *out, qint64 limit = 1 << 20)
{
    // O_NOFOLLOW makes open fail on a symlink and O_NONBLOCK keeps it from waiting on a FIFO with
    // no writer; the fstat check below then turns away anything that is not a regular file.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out->clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Stops at end of file, on an error, or before a chunk would pass limit; what was read so
        // far stays in out.
        if (n <= 0 || out->size() + n > limit)
            break;
        out->append(buf, n);
    }
    ::close(fd);
    // True means a regular file was opened, not that all of it fit under limit.
    return true;
}

// lstat, so a symlink to a folder does not count as a folder; the owner is compared only when
// checkOwner is set.
bool realFolder(const QByteArray &path, uid_t owner, bool checkOwner)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (!checkOwner || st.st_uid == owner);
}

// A trash folder may be listed when it and its two parts are real folders and it is ours.
bool usableTrash(const QByteArray &path, uid_t uid)
{
    // Only the trash folder itself must belong to uid; files/ and info/ need only be real folders.
    return realFolder(path, uid, true) && realFolder(path + "/files", uid, false) &&
           realFolder(path + "/info", uid, false);
}

bool validDate(const QByteArray &text, QDateTime *out)
{
    // yyyy-MM-ddThh:mm:ss, local time, nothing more.
    static const char shape[] = "dddd-dd-ddTdd:dd:dd";
    // sizeof shape - 1 leaves out the terminating NUL, so the text must be exactly 19 characters.
    if (text.size() != qsizetype(sizeof shape - 1))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Positions marked 'd' need a digit, every other position must equal the literal
        // character, so signs, spaces or a zone suffix fail here.
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    const QString wall = QString::fromLatin1(text);
    // With no zone given, the result is local time; it is invalid for a wall-clock time that does
    // not exist locally or for fields such as month 13.
    QDateTime d = QDateTime::fromString(wall, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!d.isValid()) {
        // A wall-clock time the change to summer time skipped here (written in another zone,
        // or by hand): kept as written, at the offset in force the day before, so it reads as
        // other programs show it.
        const QDate day = QDate::fromString(wall.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(wall.mid(11), QStringLiteral("HH:mm:ss"));
        // Impossible fields still fail here, so only a skipped local time reaches the fallback.
        if (!day.isValid() || !time.isValid())
            return false;
        // The same wall-clock time one day earlier supplies the offset that was in force before
        // the change.
        const QDateTime before(day.addDays(-1), time);
        if (!before.isValid())
            return false;
        d = QDateTime(day, time, QTimeZone(before.offsetFromUtc()));
    }
    *out = d;
    return true;
}

} // namespace

// Order of the answer: the home trash, then for each mount its shared .Trash/$uid and then
// .Trash-$uid; seen keeps only the first of any path met twice.
QList<TrashFolder> TrashDirectories::list(const QByteArray &homeTrash, const QByteArray &mountInfo, uid_t uid)
{
    QList<TrashFolder> out;
    QSet<QByteArray> seen;
    auto add = [&](const QByteArray &path, const QByteArray &top, bool home) {
        if (seen.contains(path) || !usableTrash(path, uid))
            return;
        seen.insert(path);
        out.append(TrashFolder{path, top, home});
    };
    if (!homeTrash.isEmpty()) {
        const qsizetype slash = homeTrash.lastIndexOf('/');
        // topDir is the parent of the home trash: "/a/b/Trash" gives "/a/b", and "/Trash", whose
        // only slash is first, gives "/".
        add(homeTrash, slash <= 0 ? QByteArray("/") : homeTrash.left(slash), true);
    }
    // The uid as decimal text, the form both per-mount names use.
    const QByteArray id = QByteArray::number(uint(uid));
    // Every RAM file system counts: the writers (ours too) trash onto any of them.
    for (const core::Volume &v : core::parseMountInfo(mountInfo, {}, true)) {
        // prefix is empty for the root mount so the paths become "/.Trash" rather than "//.Trash".
        const QByteArray top = core::encodePath(v.mountPoint);
        const QByteArray prefix = top == "/" ? QByteArray() : top;
        // An administrator's shared .Trash is trusted only as a real sticky folder: there,
        // nobody else can rename or replace our $uid folder.
        struct stat st;
        const QByteArray shared = prefix + "/.Trash";
        // lstat does not follow a symlink named .Trash; S_ISVTX is the sticky bit.
        if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
            add(shared + '/' + id, top, false);
        // Added whatever .Trash is; add still requires the folder to be real and owned by uid.
        add(prefix + "/.Trash-" + id, top, false);
    }
    return out;
}

QList<TrashFolder> TrashDirectories::list()
{
    return list(core::encodePath(Trash::defaultHomeTrash()), core::readProcFile("/proc/self/mountinfo"),
                ::getuid());
}

// Returns a pointer into folders, so it stays valid only while that list is unchanged; the first
// match in list order wins.
const TrashFolder *trashFolderHolding(const QByteArray &path, const QList<TrashFolder> &folders)
{
    // The '/' check keeps "/x/Trash" from matching "/x/Trash2/files".
    for (const TrashFolder &f : folders)
        if (path == f.path ||
            (path.startsWith(f.path) && path.size() > f.path.size() && path[f.path.size()] == '/'))
            return &f;
    return nullptr;
}

TrashInfo parseTrashInfo(const QByteArray &text, const QByteArray &topDir)
{
    TrashInfo info;
    QList<QByteArray> lines = text.split('\n');
    bool header = false, inGroup = false, pathSeen = false, dateSeen = false;
    QByteArray encodedPath;
    bool pathDuplicated = false;
    // line is a copy, so chopping the carriage return does not touch lines.
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!header) {
            // Blank lines and comments may come first; anything else must be the header.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            if (line != "[Trash Info]")
                return info;
            header = inGroup = true;
            continue;
        }
        // Any group header, including a repeated [Trash Info], ends the group; keys after it are
        // ignored.
        if (line.startsWith('[')) {
            inGroup = false;
            continue;
        }
        if (!inGroup)
            continue;
        if (line.startsWith("Path=")) {
            // Once a Path has been seen, any further Path line marks the record damaged; the first
            // value is the one kept.
            pathDuplicated = pathSeen;
            if (!pathSeen)
                encodedPath = line.mid(5);
            pathSeen = true;
        } else if (line.startsWith("DeletionDate=") && !dateSeen) {
            dateSeen = true;
            validDate(line.mid(13), &info.deletionDate);
        }
    }
    // Each of these returns with damaged still true and path empty, though a date may already be
    // set.
    if (!header || !pathSeen || pathDuplicated || encodedPath.isEmpty())
        return info;
    QByteArray path;
    // Strict decoding fails on a bad escape; a NUL could not be passed on as a C path.
    if (!core::percentDecodeStrict(encodedPath, &path) || path.isEmpty() || path.contains('\0'))
        return info;
    // A ".." segment anywhere is refused, as in "a/../b"; "." and empty segments pass.
    for (const QByteArray &segment : path.split('/'))
        if (segment == "..")
            return info;
    if (!path.startsWith('/')) {
        if (topDir.isEmpty())
            return info;
        // A relative path is joined with topDir: "/mnt/d" and "x/y" give "/mnt/d/x/y"; with topDir
        // "/" it becomes "/x/y".
        path = (topDir == "/" ? QByteArray() : topDir) + '/' + path;
    }
    info.path = path;
    info.damaged = false;
    return info;
}

TrashListing::State TrashListing::run()
{
    begin();
    m_items.clear();
    // Counts and items start over on each run.
    m_recordsWithoutItem = m_itemsWithoutRecord = 0;
    QString error;
    for (const TrashFolder &folder : m_folders) {
        // Cancellation is checked between folders; the walkers below also receive the cancel flag.
        if (isCancelled())
            break;
        setCurrent(core::decodePath(folder.path));
        auto names = [&](const QByteArray &dir, bool records) {
            QHash<QByteArray, bool> out; // name -> is a folder
            core::FolderWalker walker(dir);
            walker.setMaxDepth(1);
            walker.setCancelFlag(&cancelFlag());
            walker.setVisitor([&](const core::WalkEntry &e) {
                QByteArray n = e.rawName();
                // For info/, only non-folder names longer than the 10-character suffix count, so a
                // file called just ".trashinfo" gives no empty key.
                if (!records)
                    out.insert(n, e.isDir());
                else if (n.endsWith(".trashinfo") && n.size() > 10 && !e.isDir())
                    out.insert(n.chopped(10), false);
                return e.isDir() ? core::FolderWalker::Skip : core::FolderWalker::Continue;
            });
            walker.run();
            return out;
        };
        // Both maps are keyed by the same bare name, which is how a record finds its item.
        const QHash<QByteArray, bool> records = names(folder.path + "/info", true);
        const QHash<QByteArray, bool> files = names(folder.path + "/files", false);
        QList<QByteArray> folders;
        // first marks where this folder's items begin, so the size pass touches only them.
        const qsizetype first = m_items.size();
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            const auto file = files.constFind(it.key());
            if (file == files.cend()) {
                ++m_recordsWithoutItem;
                continue;
            }
            TrashItem item;
            item.trashDir = folder.path;
            item.name = it.key();
            item.isDir = *file;
            QByteArray text;
            // The result is not checked: an unreadable record leaves text empty, the header check
            // fails and the item is listed as damaged.
            readSmallFile(item.infoPath(), &text);
            const TrashInfo info = parseTrashInfo(text, folder.topDir);
            item.originalPath = info.path;
            item.deletionDate = info.deletionDate;
            item.damaged = info.damaged;
            // Only folders go to the size cache; other items are measured directly below.
            if (m_sizes && item.isDir)
                folders << item.name;
            m_items << item;
            m_counters.done.fetch_add(1, std::memory_order_relaxed);
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (!records.contains(it.key()))
                ++m_itemsWithoutRecord;
        // Without sizes, every item keeps size -1.
        if (!m_sizes)
            continue;
        const QHash<QByteArray, qint64> sizes =
            TrashSizeCache(folder.path).update(folders, &cancelFlag(), &error);
        for (qsizetype i = first; i < m_items.size(); ++i) {
            TrashItem &item = m_items[i];
            if (item.isDir) {
                // -1 when the cache left the folder out because it could not be measured.
                item.size = sizes.value(item.name, -1);
            } else {
                struct stat st;
                // st_blocks counts 512-byte units; a symlink is measured itself, and a failed
                // lstat leaves -1.
                if (::lstat(item.filesPath().constData(), &st) == 0)
                    item.size = qint64(st.st_blocks) * 512;
            }
        }
    }
    // A directorysizes file that could not be written costs only speed next time.
    return finish();
}

qint64 diskUsage(const QByteArray &path, const std::atomic<bool> *cancel)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return -1;
    // lstat, so a symlink given as path is counted as the link and not followed.
    qint64 total = qint64(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode))
        return total;
    QSet<QPair<quint64, quint64>> linked; // files with more than one name count once
    core::FolderWalker walker(path);
    if (cancel)
        walker.setCancelFlag(cancel);
    walker.setVisitor([&](const core::WalkEntry &e) {
        // Only non-folder entries with several names are tracked by device and inode: the first
        // name met adds its blocks, later ones add nothing.
        if (!e.isDir() && e.st->st_nlink > 1) {
            const QPair<quint64, quint64> key(quint64(e.st->st_dev), quint64(e.st->st_ino));
            if (linked.contains(key))
                return core::FolderWalker::Continue;
            linked.insert(key);
        }
        total += qint64(e.st->st_blocks) * 512;
        return core::FolderWalker::Continue;
    });
    walker.run();
    // If the flag is set, the total may be partial, so -1 is returned instead.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return -1;
    return total;
}

QHash<QByteArray, TrashSizeCache::Line> TrashSizeCache::parse(const QByteArray &text)
{
    QHash<QByteArray, Line> out;
    // Each line must be exactly three single-space-separated fields, e.g. "4096 1700000000 a%20b"
    // gives name "a b" with size 4096; a later line with the same name replaces an earlier one.
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3)
            continue;
        bool okSize = false, okTime = false;
        Line l;
        l.size = f[0].toLongLong(&okSize);
        l.mtime = f[1].toLongLong(&okTime);
        QByteArray name;
        // Only a single plain name below files/ is kept, and sizes cannot be negative.
        if (!okSize || !okTime || l.size < 0 || !core::percentDecodeStrict(f[2], &name) || name.isEmpty() ||
            name.contains('/') || name.contains('\0') || name == "." || name == "..")
            continue;
        out.insert(name, l);
    }
    return out;
}

QHash<QByteArray, qint64> TrashSizeCache::update(const QList<QByteArray> &names,
                                                 const std::atomic<bool> *cancel, QString *error)
{
    const QByteArray file = m_trashDir + "/directorysizes";
    QByteArray text;
    readSmallFile(file, &text, 64 << 20);
    const QHash<QByteArray, Line> old = parse(text);

    QHash<QByteArray, qint64> sizes;
    QList<QPair<QByteArray, Line>> lines;
    bool changed = false;
    for (const QByteArray &name : names) {
        struct stat st;
        // The mtime of the record is the cache key; a folder without a readable record is left out
        // of both the answer and the rewritten file.
        if (::lstat((m_trashDir + "/info/" + name + ".trashinfo").constData(), &st) != 0)
            continue;
        Line line{0, qint64(st.st_mtime)};
        const auto it = old.constFind(name);
        // Example: a cached line "4096 T name" whose record still has mtime T gives 4096 without
        // walking the folder.
        if (it != old.cend() && it->mtime == line.mtime) {
            line.size = it->size;
        } else {
            line.size = diskUsage(m_trashDir + "/files/" + name, cancel);
            // A failed or cancelled measurement drops the name from the answer and from the file.
            if (line.size < 0)
                continue;
            changed = true;
        }
        sizes.insert(name, line.size);
        lines.append({name, line});
    }
    // Nothing remeasured and the same count means every line was taken over unchanged; with 3 old
    // lines and 2 folders asked for, the counts differ and the rewrite drops the third.
    if (!changed && lines.size() == old.size())
        return sizes;
    // A failed write only fills error; the sizes found are returned all the same.
    write(lines, error);
    return sizes;
}

bool TrashSizeCache::forget(const QByteArray &name, QString *error)
{
    return forget(QSet<QByteArray>{name}, error);
}

bool TrashSizeCache::forget(const QSet<QByteArray> &names, QString *error)
{
    QByteArray text;
    // No names or no readable file leaves nothing to drop, which counts as success.
    if (names.isEmpty() || !readSmallFile(m_trashDir + "/directorysizes", &text, 64 << 20))
        return true;
    const QHash<QByteArray, Line> old = parse(text);
    QList<QPair<QByteArray, Line>> lines;
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        if (!names.contains(it.key()))
            lines.append({it.key(), *it});
    // None of names had a line, so the file is left as it is.
    if (lines.size() == old.size())
        return true;
    return write(lines, error);
}

bool TrashSizeCache::write(QList<QPair<QByteArray, Line>> lines, QString *error)
{
    // Sorting by raw bytes makes the same set of lines always produce the same text.
    std::sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray out;
    for (const auto &[name, line] : lines)
        out += QByteArray::number(line.size) + ' ' + QByteArray::number(line.mtime) + ' ' +
               core::percentEncode(name) + '\n';
    core::SafeOutputFile f(core::decodePath(m_trashDir + "/directorysizes"));
    // 0600 limits the file, which lists trashed folder names, to its owner.
    f.setPermissions(0600);
    // The text is kept only when open, write and commit all succeed.
    if (f.open() && f.write(out.constData(), out.size()) && f.commit())
        return true;
    if (error)
        *error = core::errnoText(f.error());
    return false;
}

QString trashListDate(const QDateTime &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("\?\?\?\?-\?\?-\?\? \?\?:\?\?:\?\?");
}

QList<TrashItem> trashItemsFor(const QList<TrashItem> &items, const QByteArray &original,
                               const QString &deletedAt)
{
    QList<TrashItem> out;
    // Paths compare as exact raw bytes and dates as their printed text, so to the second.
    for (const TrashItem &item : items)
        if (item.restorable() && item.originalPath == original &&
            (deletedAt.isEmpty() || trashListDate(item.deletionDate) == deletedAt))
            out << item;
    return out;
}

bool trashFoldersOnVolumeOf(const QList<TrashFolder> &folders, const QByteArray &path,
                            QList<TrashFolder> *out)
{
    struct stat volume;
    // stat follows links for path, while lstat below compares each trash folder itself; on failure
    // out is untouched and errno comes from stat.
    if (::stat(path.constData(), &volume) != 0)
        return false;
    out->clear();
    for (const TrashFolder &f : folders) {
        struct stat st;
        // The same st_dev means the same file system as path.
        if (::lstat(f.path.constData(), &st) == 0 && st.st_dev == volume.st_dev)
            out->append(f);
    }
    return true;
}

} // namespace desktop
