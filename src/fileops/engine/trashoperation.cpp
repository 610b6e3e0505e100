#include "fileops/engine/trashoperation.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/renamenoreplace.h"
#include "core/fs/volumes.h"
#include "core/text/errnotext.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

QString show(const QByteArray &path)
{
    return core::decodePath(path);
}

// mkdir -p on raw bytes; errno tells why it failed.
bool makePath(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty() || path == "/")
        return true;
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT || !makePath(core::folderOf(path)))
        return false;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

// Removes `path` and everything below it. Folders without write or search permission (a
// read-only folder that was trashed) are opened up first, as they are ours to delete.
bool removeTree(const QByteArray &path, int *error, const std::atomic<bool> *cancel)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        *error = errno;
        return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) == 0 || errno == ENOENT)
            return true;
        *error = errno;
        return false;
    }
    if ((st.st_mode & 0700) != 0700)
        ::chmod(path.constData(), (st.st_mode & 07777) | 0700);
    *error = 0;
    core::FolderWalker walker(path);
    walker.setCancelFlag(cancel);
    walker.setVisitor([&](const core::WalkEntry &e) {
        if (e.isDir()) {
            if ((e.st->st_mode & 0700) != 0700)
                ::fchmodat(e.dirFd, e.name, (e.st->st_mode & 07777) | 0700, 0);
        } else if (::unlinkat(e.dirFd, e.name, 0) != 0 && errno != ENOENT) {
            *error = errno;
        }
        return core::FolderWalker::Continue;
    });
    walker.setLeaveHook([&](const core::WalkEntry &e) {
        if (::unlinkat(e.dirFd, e.name, AT_REMOVEDIR) != 0 && errno != ENOENT)
            *error = errno;
        return core::FolderWalker::Continue;
    });
    walker.setErrorHook([&](const core::FolderWalker::WalkError &w) {
        *error = w.error;
        return core::FolderWalker::SkipFolder;
    });
    walker.run();
    if (cancel && cancel->load(std::memory_order_relaxed)) {
        *error = ECANCELED;
        return false;
    }
    if (::rmdir(path.constData()) != 0 && errno != ENOENT) {
        if (*error == 0)
            *error = errno;
        return false;
    }
    return true;
}

// Mount tables write a space, tab, newline and backslash as \ooo.
QByteArray unescapeOctal(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            bool ok = false;
            const int code = text.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// `path` is `point` or lies below it, compared by whole components.
bool under(const QByteArray &path, const QByteArray &point)
{
    return point == "/" || path == point || path.startsWith(point + '/');
}

// The top folder of a volume's trash ($topdir/.Trash-$uid or $topdir/.Trash/$uid); empty
// for the home trash.
QByteArray volumeTopOf(const QByteArray &trashDir)
{
    const qsizetype slash = trashDir.lastIndexOf('/');
    if (slash < 0)
        return {};
    const QByteArray last = trashDir.mid(slash + 1);
    QByteArray top = trashDir.left(slash);
    auto digits = [](const QByteArray &s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (last.startsWith(".Trash-") && digits(last.mid(7)))
        return top.isEmpty() ? QByteArray("/") : top;
    if (digits(last) && top.endsWith("/.Trash")) {
        top.chop(7);
        return top.isEmpty() ? QByteArray("/") : top;
    }
    return {};
}

QByteArray resolved(const QByteArray &path)
{
    char buf[PATH_MAX];
    return ::realpath(path.constData(), buf) ? QByteArray(buf) : path;
}

} // namespace

void TrashOperationJob::fail(const QString &message)
{
    m_errors << message;
    addFailure();
}

FileAnswer TrashOperationJob::ask(const FileQuestion &q)
{
    if (m_remembered)
        return *m_remembered;
    FileAnswer a{FileAnswer::Skip, false};
    if (m_asker) {
        a = m_asker(q);
    } else if (m_question.hasListener()) {
        const std::optional<FileAnswer> given = m_question.ask(q);
        a = given ? *given : FileAnswer{FileAnswer::Cancel, false};
    }
    if (isCancelled())
        a.choice = FileAnswer::Cancel;
    if (a.choice == FileAnswer::Cancel)
        cancel();
    else if (a.forAll)
        m_remembered = a;
    return a;
}

TrashOperationJob::State TrashOperationJob::run()
{
    begin();
    m_restored.clear();
    m_errors.clear();
    m_remembered.reset();
    m_counters.total = m_items.size();
    if (m_op == Restore) {
        if (!m_tablesGiven) {
            m_mountInfo = core::readProcFile("/proc/self/mountinfo");
            m_fstab = core::readProcFile("/etc/fstab");
        }
        m_mounts.clear();
        for (const QByteArray &line : m_mountInfo.split('\n')) {
            // id parent major:minor root mount-point options [optional...] - type source super-options
            const QList<QByteArray> f = line.split(' ');
            const qsizetype dash = f.indexOf(QByteArray("-"), 6);
            if (f.size() < 6 || !f[4].startsWith('/'))
                continue;
            // Read-only for this mount, or for the file system itself (as after an error).
            const bool ro =
                f[5].split(',').contains("ro") || (dash > 0 && f.value(dash + 3).split(',').contains("ro"));
            const Mount m{unescapeOctal(f[4]), ro};
            // A later mount over the same point hides the earlier one.
            m_mounts.removeIf([&](const Mount &o) { return o.point == m.point; });
            m_mounts << m;
        }
        m_fstabPoints.clear();
        for (const QByteArray &line : m_fstab.split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 2 && !f[0].startsWith('#') && f[1].startsWith('/') && f[1] != "/")
                m_fstabPoints << unescapeOctal(f[1]);
        }
    }
    for (const desktop::TrashItem &item : m_items) {
        if (isCancelled())
            break;
        setCurrent(show(item.filesPath()));
        if (m_op == Restore)
            restoreOne(item);
        else
            deleteOne(item);
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
    }
    return finish();
}

bool TrashOperationJob::restoreOne(const desktop::TrashItem &item)
{
    const QByteArray from = item.filesPath();
    const QString name = show(item.name);
    if (!item.restorable() || item.originalPath.isEmpty()) {
        fail(QStringLiteral("“%1” cannot be restored: its trash record is damaged.").arg(name));
        return false;
    }
    // Checked before anything is created: a folder made under the empty mount point of a
    // volume that is gone would take the item to the wrong disk.
    if (const QString problem = volumeProblem(item, item.originalPath); !problem.isEmpty()) {
        fail(QStringLiteral("Cannot restore “%1”: %2. The item stays in the trash.").arg(name, problem));
        return false;
    }
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) {
        fail(QStringLiteral("Cannot restore “%1”: %2").arg(name, core::errnoText(errno)));
        return false;
    }
    const bool isDir = S_ISDIR(st.st_mode);
    QByteArray to = item.originalPath;
    const QByteArray parent = core::folderOf(to);
    auto readOnly = [&](const QByteArray &path) {
        bool ro = false;
        return QStringLiteral(
                   "Cannot restore “%1”: the volume “%2” is read-only. The item stays in the trash.")
            .arg(name, show(mountPointHolding(path, &ro)));
    };
    // The original folder is recreated rather than restoring somewhere else unasked.
    if (!makePath(parent)) {
        fail(errno == EROFS ? readOnly(parent)
                            : QStringLiteral("Cannot restore “%1”: the folder “%2” cannot be created (%3). "
                                             "The item stays in the trash.")
                                  .arg(name, show(parent), core::errnoText(errno)));
        return false;
    }
    for (;;) {
        struct stat taken;
        if (::lstat(to.constData(), &taken) == 0) {
            FileQuestion q;
            q.kind = FileQuestion::Conflict;
            q.source = show(from);
            q.target = show(to);
            q.message =
                QStringLiteral("An item named “%1” already exists in “%2”. Keep both or skip this item?")
                    .arg(show(core::fileNameOf(to)), show(parent));
            q.canReplace = false;
            q.sourceIsDir = isDir;
            q.targetIsDir = S_ISDIR(taken.st_mode);
            q.sourceSize = st.st_size;
            q.targetSize = taken.st_size;
            q.sourceMTime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            q.targetMTime = qint64(taken.st_mtim.tv_sec) * 1000 + taken.st_mtim.tv_nsec / 1000000;
            const FileAnswer a = ask(q);
            if (a.choice != FileAnswer::KeepBoth)
                return false; // Skip, Cancel, and Replace, which a restore never does
            to = core::joinPath(parent, core::encodePath(FileJob::keepBothName(
                                            show(parent), show(core::fileNameOf(item.originalPath)), isDir)));
            continue;
        }
        const int e = core::renameNoReplace(from, to);
        if (e == 0)
            break;
        if (e == EEXIST || e == ENOTEMPTY)
            continue; // taken meanwhile: asked as a conflict
        if (e == EROFS) {
            // The table said writable; the rename knows better. Whose volume: the trash's or
            // the destination's.
            bool ro = false;
            mountPointHolding(item.trashDir, &ro);
            fail(readOnly(ro ? item.trashDir : parent));
            return false;
        }
        if (e != EXDEV) {
            fail(QStringLiteral("Cannot restore “%1”: %2. The item stays in the trash.")
                     .arg(name, core::errnoText(e)));
            return false;
        }
        // Another volume: copied, then removed from the trash; the copy never replaces.
        FileJob move(FileOp::Move, {FileJobItem{show(from), show(to)}});
        move.setAsker([](const FileQuestion &) { return FileAnswer{FileAnswer::Skip, false}; });
        const FileJobResult r = move.run();
        if (!r.ok || r.created.isEmpty()) {
            const QString why = !r.fatalError.isEmpty() ? r.fatalError
                                : !r.errors.isEmpty()   ? r.errors.join(QLatin1Char(' '))
                                                        : QStringLiteral("the name is taken");
            fail(QStringLiteral("Cannot restore “%1”: %2").arg(name, why));
            return false;
        }
        break;
    }
    // The record goes last: an interrupted restore leaves a listed entry, never a lost record.
    ::unlink(item.infoPath().constData());
    desktop::TrashSizeCache(item.trashDir).forget(item.name);
    m_restored << show(to);
    return true;
}

QByteArray TrashOperationJob::mountPointHolding(const QByteArray &path, bool *readOnly) const
{
    const QByteArray real = resolved(path);
    const Mount *best = nullptr;
    for (const Mount &m : m_mounts)
        if (under(real, m.point) && (!best || m.point.size() > best->point.size()))
            best = &m;
    *readOnly = best && best->readOnly;
    return best ? best->point : QByteArray("/");
}

QString TrashOperationJob::volumeProblem(const desktop::TrashItem &item, const QByteArray &to) const
{
    auto mounted = [&](const QByteArray &point) {
        return std::any_of(m_mounts.cbegin(), m_mounts.cend(),
                           [&](const Mount &m) { return m.point == point; });
    };
    // A volume's trash that is gone went with its volume.
    struct stat st;
    const QByteArray top = volumeTopOf(item.trashDir);
    if (!top.isEmpty() && ::lstat(item.trashDir.constData(), &st) != 0 && errno == ENOENT)
        return QStringLiteral("the volume “%1” is not mounted any more").arg(show(top));
    // A volume the system knows by its mount point, not mounted now.
    for (const QByteArray &point : m_fstabPoints)
        if (under(to, point) && !mounted(point))
            return QStringLiteral("the volume “%1” is not mounted").arg(show(point));
    // The folder that exists nearest the destination.
    QByteArray existing = core::folderOf(to);
    QByteArray missing; // the first folder that would be created
    while (existing.size() > 1 && !(::stat(existing.constData(), &st) == 0 && S_ISDIR(st.st_mode))) {
        missing = existing;
        existing = core::folderOf(existing);
    }
    // Removable volumes are mounted on folders made for them under /media or /run/media,
    // removed again when the volume goes.
    if (!missing.isEmpty()) {
        const QList<QByteArray> parts = existing.mid(1).split('/');
        const bool mediaFolder = (parts.size() <= 2 && parts.value(0) == "media") ||
                                 (parts.size() <= 3 && parts.value(0) == "run" && parts.value(1) == "media");
        if (mediaFolder)
            return QStringLiteral("the volume “%1” is not mounted").arg(show(missing));
    }
    bool ro = false;
    const QByteArray destVolume = mountPointHolding(existing, &ro);
    if (ro)
        return QStringLiteral("the volume “%1” is read-only").arg(show(destVolume));
    const QByteArray trashVolume = mountPointHolding(item.trashDir, &ro);
    if (ro)
        return QStringLiteral("the volume “%1” that holds the trash is read-only").arg(show(trashVolume));
    return {};
}

bool TrashOperationJob::deleteOne(const desktop::TrashItem &item)
{
    int error = 0;
    const bool removed = removeTree(item.filesPath(), &error, &cancelFlag());
    // Even a folder deleted only in part has another size now.
    desktop::TrashSizeCache(item.trashDir).forget(item.name);
    if (!removed) {
        if (error != ECANCELED)
            fail(QStringLiteral("Cannot delete “%1”: %2").arg(show(item.name), core::errnoText(error)));
        return false;
    }
    if (::unlink(item.infoPath().constData()) != 0 && errno != ENOENT) {
        fail(QStringLiteral("Cannot delete the record of “%1”: %2")
                 .arg(show(item.name), core::errnoText(errno)));
        return false;
    }
    return true;
}

TrashEmptyJob::State TrashEmptyJob::run()
{
    begin();
    m_errors.clear();
    for (const desktop::TrashFolder &folder : m_folders) {
        setCurrent(show(folder.path));
        auto namesIn = [&](const QByteArray &dir) {
            QList<QByteArray> names;
            core::FolderWalker walker(dir);
            walker.setMaxDepth(1);
            walker.setVisitor([&](const core::WalkEntry &e) {
                names << e.rawName();
                return core::FolderWalker::Skip;
            });
            walker.run();
            return names;
        };
        QSet<QByteArray> touched; // deleted, or partly: its size line is wrong now
        bool allDeleted = true;
        // The lines of folders left alone by a cancel or an error stay right.
        auto dropSizes = [&] {
            if (allDeleted && !isCancelled())
                ::unlink((folder.path + "/directorysizes").constData());
            else
                desktop::TrashSizeCache(folder.path).forget(touched);
        };
        for (const QByteArray &name : namesIn(folder.path + "/files")) {
            if (isCancelled()) {
                dropSizes();
                return finish();
            }
            int error = 0;
            touched.insert(name);
            if (!removeTree(folder.path + "/files/" + name, &error, &cancelFlag())) {
                allDeleted = false;
                if (error == ECANCELED) {
                    dropSizes();
                    return finish();
                }
                m_errors << QStringLiteral("Cannot delete “%1”: %2").arg(show(name), core::errnoText(error));
                addFailure();
                continue; // its record stays, so the item is still listed
            }
            ::unlink((folder.path + "/info/" + name + ".trashinfo").constData());
            m_counters.done.fetch_add(1, std::memory_order_relaxed);
        }
        // Records without an item.
        for (const QByteArray &name : namesIn(folder.path + "/info")) {
            struct stat st;
            if (name.endsWith(".trashinfo") &&
                ::lstat((folder.path + "/files/" + name.chopped(10)).constData(), &st) != 0 &&
                errno == ENOENT)
                ::unlink((folder.path + "/info/" + name).constData());
        }
        dropSizes();
    }
    return finish();
}

} // namespace fileops
