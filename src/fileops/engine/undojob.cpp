/*
 * Undoes a recorded operation step by step, from the last step to the first. Moves and renames are
 * put back, copies, links and new folders go to the home trash, and trashed items are restored
 * through a TrashOperationJob. Each step first checks that the item is still the one recorded. A
 * step that is Skipped is kept in the remaining record, so it can be tried again; a Dropped step
 * is not. Copies, deletes and restores run as inner jobs, registered in m_inner under m_innerLock
 * so that cancelled() can pass a cancel on to them. Every conflict goes through ask(), which never
 * lets anything be replaced.
 */
#include "fileops/engine/undojob.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/renamenoreplace.h"
#include "core/text/errnotext.h"
#include "desktop/engine/trash.h"
#include "fileops/engine/trashoperation.h"

#include <QDateTime>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

QString show(const QByteArray &path)
{
    return core::displayName(core::decodePath(path));
}

QString named(const QByteArray &path)
{
    return QStringLiteral("“%1”").arg(show(path));
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for a folder with no entries; errno is kept for one that cannot be read.
bool isEmptyFolder(const QByteArray &path)
{
    // A folder that cannot be opened counts as not empty, so removeMade leaves it in place.
    DIR *d = ::opendir(path.constData());
    if (!d)
        return false;
    bool empty = true;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(d);
    return empty;
}

QByteArray linkTargetOf(const QByteArray &path)
{
    // readlink does not add a terminator; left(n) takes exactly the n bytes it wrote.
    QByteArray buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.constData(), buf.data(), size_t(buf.size()));
    return n < 0 ? QByteArray() : buf.left(n);
}

} // namespace

void UndoJob::cancelled()
{
    // Releasing the question frees a job thread that waits for an answer. The inner job is
    // cancelled under the same lock that runInner and restoreTrashed hold while they set and clear
    // m_inner, so it is never reached after it has ended.
    m_question.release();
    std::lock_guard lock(m_innerLock);
    if (m_inner)
        m_inner->cancel();
}

FileAnswer UndoJob::ask(const FileQuestion &q)
{
    if (m_remembered)
        return *m_remembered;
    FileAnswer a{FileAnswer::Skip, false};
    FileQuestion asked = q;
    asked.canReplace = false;
    if (m_asker) {
        a = m_asker(asked);
    } else if (m_question.hasListener()) {
        const std::optional<FileAnswer> given = m_question.ask(asked);
        // A listener that gives no answer, as after release on cancel, counts as Cancel.
        a = given ? *given : FileAnswer{FileAnswer::Cancel, false};
    }
    if (isCancelled())
        a.choice = FileAnswer::Cancel;
    // An undo never replaces anything.
    if (a.choice == FileAnswer::Replace)
        a.choice = FileAnswer::Skip;
    // A forAll answer other than Cancel is remembered and returned for every later conflict,
    // including the conflicts of inner jobs.
    if (a.choice == FileAnswer::Cancel)
        cancel();
    else if (a.forAll)
        m_remembered = a;
    return a;
}

// A Skipped step stays in remaining() for another undo.
UndoJob::Outcome UndoJob::skip(const QString &message)
{
    m_skipped << message;
    addFailure();
    return Outcome::Skipped;
}

FileJobResult UndoJob::runInner(FileJob &job)
{
    {
        std::lock_guard lock(m_innerLock);
        m_inner = &job;
        // The cancel is checked after registering, under the lock, so a cancel that came before
        // the inner job was known still reaches it.
        if (isCancelled())
            job.cancel();
    }
    job.setHomeTrash(m_homeTrash);
    job.setAsker([this](const FileQuestion &q) {
        if (q.kind == FileQuestion::Conflict)
            return ask(q);
        // Errors of the inner work are reported with the step: skip them here.
        return FileAnswer{FileAnswer::Skip, false};
    });
    // Only conflicts reach the user; the other questions of the inner job are answered Skip.
    const FileJobResult r = job.run();
    std::lock_guard lock(m_innerLock);
    m_inner = nullptr;
    return r;
}

UndoJob::State UndoJob::run()
{
    begin();
    // progress() reports no elapsed time while this is zero.
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_skipped.clear();
    m_remembered.reset();
    // The remaining record keeps the kind and serial and collects only the steps that are kept.
    m_remaining = UndoRecord();
    m_remaining.kind = m_record.kind;
    m_remaining.serial = m_record.serial;
    const qsizetype n = m_record.steps.size();
    m_counters.total = n;
    std::vector<char> keep(size_t(n), 0);
    // For example, an item moved into a folder made earlier is moved out before removeMade checks
    // that the folder is empty.
    for (qsizetype i = n - 1; i >= 0; --i) {
        // Step i and all earlier steps were not tried yet, so they are all kept.
        if (isCancelled()) {
            for (qsizetype k = 0; k <= i; ++k)
                keep[size_t(k)] = 1;
            break;
        }
        const UndoStep &step = m_record.steps[i];
        setCurrent(core::decodePath(step.target));
        const Outcome o = undoStep(step);
        if (o == Outcome::Stopped) {
            for (qsizetype k = 0; k <= i; ++k)
                keep[size_t(k)] = 1;
            break;
        }
        // Only Skipped keeps a step. Example with three steps: step 2 Done, step 1 Skipped, step 0
        // Stopped gives keep {1,1,0}, so steps 0 and 1 remain.
        keep[size_t(i)] = o == Outcome::Skipped;
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
        if (m_progressHook)
            m_progressHook(progress());
    }
    // Kept steps stay in their original order.
    for (qsizetype i = 0; i < n; ++i)
        if (keep[size_t(i)])
            m_remaining.steps << m_record.steps[i];
    return finish();
}

UndoJob::Outcome UndoJob::undoStep(const UndoStep &step)
{
    // A step that is not undoable is reported but Dropped, so it is not offered again.
    if (!step.undoable) {
        m_skipped << QStringLiteral("%1 cannot be undone: it replaced an item, which is lost.")
                         .arg(named(step.target));
        addFailure();
        return Outcome::Dropped;
    }
    switch (step.kind) {
    case UndoKind::Move:
    case UndoKind::Rename:
        return moveBack(step);
    case UndoKind::Copy:
    case UndoKind::Link:
    case UndoKind::NewFolder:
        return removeMade(step);
    case UndoKind::Trash:
        return restoreTrashed(step);
    }
    return Outcome::Skipped;
}

UndoJob::Outcome UndoJob::moveBack(const UndoStep &step)
{
    int error = 0;
    const FileIdentity now = FileIdentity::of(step.target, &error);
    // An identity that cannot be read is Skipped and may be retried. An item that is gone is
    // Dropped, since nothing is left to put back.
    if (!now.exists() && error != ENOENT)
        return skip(
            QStringLiteral("%1 cannot be examined: %2.").arg(named(step.target), core::errnoText(error)));
    if (!now.exists()) {
        skip(QStringLiteral("%1 is no longer there; it was not put back.").arg(named(step.target)));
        return Outcome::Dropped;
    }
    // The same item, whatever was done to its content since: that is kept, not lost.
    if (!now.sameItem(step.identity)) {
        skip(QStringLiteral("%1 is no longer the item that was moved there; it stays.")
                 .arg(named(step.target)));
        return Outcome::Dropped;
    }
    QByteArray to = step.source;
    const QByteArray parent = core::folderOf(to);
    for (;;) {
        if (isCancelled())
            return Outcome::Stopped;
        // The parent is checked on each pass. A missing parent is never recreated here.
        if (!isFolder(parent))
            return skip(QStringLiteral("%1 was not put back: the folder %2 no longer exists.")
                            .arg(named(step.target), named(parent)));
        const int e = core::renameNoReplace(step.target, to);
        if (e == 0)
            return Outcome::Done;
        // A taken name becomes a Conflict question. KeepBoth tries again under a new name from
        // keepBothName, and Cancel stops the whole undo.
        if (e == EEXIST || e == ENOTEMPTY) {
            FileQuestion q;
            q.kind = FileQuestion::Conflict;
            q.source = core::decodePath(step.target);
            q.target = core::decodePath(to);
            q.message =
                QStringLiteral("An item named “%1” already exists in “%2”. Keep both or skip this item?")
                    .arg(show(core::fileNameOf(to)), show(parent));
            struct stat taken;
            if (::lstat(to.constData(), &taken) == 0) {
                q.targetIsDir = S_ISDIR(taken.st_mode);
                q.targetSize = taken.st_size;
                q.targetMTime = qint64(taken.st_mtim.tv_sec) * 1000 + taken.st_mtim.tv_nsec / 1000000;
            }
            q.sourceIsDir = now.type == S_IFDIR;
            q.sourceSize = now.size;
            // Nanoseconds to milliseconds: 1500000000 ns gives 1500 ms.
            q.sourceMTime = now.mtimeNs / 1000000;
            const FileAnswer a = ask(q);
            if (a.choice == FileAnswer::Cancel)
                return Outcome::Stopped;
            if (a.choice != FileAnswer::KeepBoth)
                return skip(QStringLiteral("%1 was not put back: the name %2 is taken.")
                                .arg(named(step.target), named(to)));
            to = core::joinPath(parent, core::encodePath(FileJob::keepBothName(
                                            core::decodePath(parent), core::decodePath(core::fileNameOf(to)),
                                            now.type == S_IFDIR)));
            continue;
        }
        // Only EXDEV goes on to the copy below. Any other error skips the step.
        if (e != EXDEV)
            return skip(
                QStringLiteral("%1 was not put back: %2.").arg(named(step.target), core::errnoText(e)));
        break;
    }
    // Another volume: a copy back, and the moved item goes only once it is known unchanged.
    QList<TreeItem> before, after;
    const bool folder = now.type == S_IFDIR;
    // The folder's tree is read before the copy, so a change made during the copy can be found
    // afterwards.
    if (folder && !UndoStep::readTree(step.target, &before))
        return skip(
            QStringLiteral("%1 was not put back: part of it cannot be read.").arg(named(step.target)));
    FileJob copy(FileOp::Copy, {FileJobItem{core::decodePath(step.target), core::decodePath(to)}});
    const FileJobResult r = runInner(copy);
    // A cancelled copy stops the undo and keeps this step.
    if (r.cancelled || isCancelled())
        return Outcome::Stopped;
    if (!r.ok || r.created.isEmpty()) {
        const QString why = !r.fatalError.isEmpty() ? r.fatalError : r.errors.join(QLatin1Char(' '));
        return skip(QStringLiteral("%1 was not copied back: %2").arg(named(step.target), why));
    }
    // If the moved item or its tree differs from before, the source is not deleted and both copies
    // stay.
    if (FileIdentity::of(step.target) != now ||
        (folder && (!UndoStep::readTree(step.target, &after) || after != before))) {
        skip(QStringLiteral("%1 changed while it was copied back; both it and the copy at %2 are kept.")
                 .arg(named(step.target), named(core::encodePath(r.created.first()))));
        return Outcome::Dropped;
    }
    // The source is deleted for good, without confirmation, and only after its copy was verified.
    FileJob remove(FileOp::Delete, FileJob::itemsOf({core::decodePath(step.target)}));
    remove.setConfirm(false);
    const FileJobResult d = runInner(remove);
    if (!d.ok) {
        skip(QStringLiteral("%1 was copied back, but it could not be removed: %2")
                 .arg(named(step.target), d.errors.join(QLatin1Char(' '))));
        return Outcome::Dropped;
    }
    return Outcome::Done;
}

UndoJob::Outcome UndoJob::removeMade(const UndoStep &step)
{
    int error = 0;
    const FileIdentity now = FileIdentity::of(step.target, &error);
    if (!now.exists() && error != ENOENT)
        return skip(
            QStringLiteral("%1 cannot be examined: %2.").arg(named(step.target), core::errnoText(error)));
    // An item that is already gone counts as undone.
    if (!now.exists())
        return Outcome::Done; // removed already: nothing is left to undo
    const QString what = step.kind == UndoKind::Copy   ? QStringLiteral("the copy")
                         : step.kind == UndoKind::Link ? QStringLiteral("the link")
                                                       : QStringLiteral("the folder");
    // A new folder is compared with sameItem and not with the full identity, and it goes only when
    // it is empty.
    if (step.kind == UndoKind::NewFolder) {
        // Its times change with what is put in it; only an empty one goes.
        if (!now.sameItem(step.identity)) {
            skip(QStringLiteral("%1 is no longer the folder that was made; it stays.")
                     .arg(named(step.target)));
            return Outcome::Dropped;
        }
        if (!isEmptyFolder(step.target)) {
            skip(QStringLiteral("The folder %1 is no longer empty; it stays.").arg(named(step.target)));
            return Outcome::Dropped;
        }
    } else {
        QList<TreeItem> tree;
        // A copy or link must match its recorded identity exactly. A link must also keep its
        // target, and a copied folder its whole tree.
        const bool changed =
            now != step.identity ||
            (step.kind == UndoKind::Link && linkTargetOf(step.target) != step.linkTarget) ||
            (now.type == S_IFDIR && (!UndoStep::readTree(step.target, &tree) || tree != step.tree));
        if (changed) {
            skip(QStringLiteral("%1 changed since it was made, so %2 was kept.")
                     .arg(named(step.target), what));
            return Outcome::Dropped;
        }
    }
    // The item goes to the home trash rather than being deleted. An empty name in the result means
    // the move failed, and why says how.
    desktop::Trash trash(m_homeTrash);
    QString why;
    if (trash.moveToTrash(core::decodePath(step.target), &why).name.isEmpty())
        return skip(QStringLiteral("%1 could not be moved to the trash (%2); it stays.")
                        .arg(named(step.target), why));
    return Outcome::Done;
}

UndoJob::Outcome UndoJob::restoreTrashed(const UndoStep &step)
{
    desktop::TrashItem item;
    item.trashDir = step.trashDir;
    item.name = step.trashName;
    item.originalPath = step.source;
    // An empty original path marks the item damaged, which TrashOperationJob refuses to restore.
    item.damaged = step.source.isEmpty();
    const FileIdentity now = FileIdentity::of(item.filesPath());
    // The trashed item must still be in the trash and be the same item that was put there.
    if (!now.exists() || !now.sameItem(step.identity)) {
        skip(QStringLiteral("%1 is no longer in the trash as it was put there; it was not put back.")
                 .arg(named(step.source)));
        return Outcome::Dropped;
    }
    item.isDir = now.type == S_IFDIR;
    TrashOperationJob restore(TrashOperationJob::Restore, {item});
    {
        // The inner restore is registered and cancelled the same way as in runInner.
        std::lock_guard lock(m_innerLock);
        m_inner = &restore;
        if (isCancelled())
            restore.cancel();
    }
    // Its conflicts pass through ask, so Replace becomes Skip and a forAll answer is shared with
    // the other steps.
    restore.setAsker([this](const FileQuestion &q) { return ask(q); });
    restore.run();
    {
        std::lock_guard lock(m_innerLock);
        m_inner = nullptr;
    }
    // Any restored path means Done. Otherwise a cancel stops the undo, reported errors become the
    // skip message, and without errors the conflict was skipped.
    if (!restore.restored().isEmpty())
        return Outcome::Done;
    if (isCancelled())
        return Outcome::Stopped;
    if (!restore.errors().isEmpty())
        return skip(restore.errors().join(QLatin1Char(' ')));
    return skip(
        QStringLiteral("%1 was not put back from the trash: the name is taken.").arg(named(step.source)));
}

FileProgress UndoJob::progress() const
{
    FileProgress p;
    p.itemsDone = m_counters.done.load();
    p.itemsTotal = m_counters.total.load();
    const qint64 start = m_startMs.load();
    p.elapsedMs = start ? QDateTime::currentMSecsSinceEpoch() - start : 0;
    p.current = current();
    return p;
}

QString UndoJob::skippedMessage() const
{
    if (m_skipped.isEmpty())
        return {};
    // One line per step that was not undone, below a heading; the result is empty when every step
    // was undone.
    return QStringLiteral("These items were not undone:\n\n") + m_skipped.join(QLatin1Char('\n'));
}

} // namespace fileops
