#include "fileops/engine/trashoperation.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/renamenoreplace.h"
#include "core/text/errnotext.h"

#include <cerrno>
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
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) {
        fail(QStringLiteral("Cannot restore “%1”: %2").arg(name, core::errnoText(errno)));
        return false;
    }
    const bool isDir = S_ISDIR(st.st_mode);
    QByteArray to = item.originalPath;
    const QByteArray parent = core::folderOf(to);
    // The original folder is recreated rather than restoring somewhere else unasked.
    if (!makePath(parent)) {
        fail(QStringLiteral(
                 "Cannot restore “%1”: the folder “%2” cannot be created (%3). The item stays in the "
                 "trash.")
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

bool TrashOperationJob::deleteOne(const desktop::TrashItem &item)
{
    int error = 0;
    if (!removeTree(item.filesPath(), &error, &cancelFlag())) {
        if (error != ECANCELED)
            fail(QStringLiteral("Cannot delete “%1”: %2").arg(show(item.name), core::errnoText(error)));
        return false;
    }
    if (::unlink(item.infoPath().constData()) != 0 && errno != ENOENT) {
        fail(QStringLiteral("Cannot delete the record of “%1”: %2")
                 .arg(show(item.name), core::errnoText(errno)));
        return false;
    }
    desktop::TrashSizeCache(item.trashDir).forget(item.name);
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
        for (const QByteArray &name : namesIn(folder.path + "/files")) {
            if (isCancelled())
                return finish();
            int error = 0;
            if (!removeTree(folder.path + "/files/" + name, &error, &cancelFlag())) {
                if (error == ECANCELED)
                    return finish();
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
        // An item that could not be deleted is measured again when it is shown.
        ::unlink((folder.path + "/directorysizes").constData());
    }
    return finish();
}

} // namespace fileops
