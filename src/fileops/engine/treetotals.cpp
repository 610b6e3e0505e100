/*
 * Counts files, folders and bytes under each path: a plain lstat for non-folders, and a
 * FolderWalker that stays on one volume for folders. Running totals go to a callback at most once
 * per 200 ms. CountTreeJob runs that count as a job and stores each running and final total under
 * a mutex, so another thread can read them through totals() while the count goes on.
 */
#include "fileops/engine/treetotals.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"

#include <QElapsedTimer>

#include <cerrno>
#include <sys/stat.h>

namespace fileops {

TreeTotals CountTree(const QStringList &paths, const std::atomic<bool> &cancel,
                     const std::function<void(const TreeTotals &)> &progress)
{
    TreeTotals t;
    QElapsedTimer clock;
    clock.start();
    for (const QString &p : paths) {
        const QByteArray start = core::encodePath(p);
        struct stat st;
        if (::lstat(start.constData(), &st) != 0) {
            // Other lstat errors count the path as unreadable and go on with the next path.
            if (errno != ENOENT) // gone since it was selected misses nothing
                ++t.unreadable;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            ++t.files;
            t.bytes += st.st_size;
            continue;
        }
        ++t.folders;
        core::FolderWalker walker(start);
        walker.setSameVolume(true);
        walker.setCancelFlag(&cancel);
        // A folder that cannot be read is skipped whole and counted once as unreadable.
        walker.setErrorHook([&](const core::FolderWalker::WalkError &) {
            ++t.unreadable;
            return core::FolderWalker::SkipFolder;
        });
        walker.setVisitor([&](const core::WalkEntry &e) {
            if (e.isDir()) {
                ++t.folders;
            } else {
                ++t.files;
                t.bytes += e.st->st_size;
            }
            // The clock starts before the first path, so a count shorter than 200 ms never calls
            // progress. Each report restarts the clock.
            if (progress && clock.elapsed() >= 200) {
                progress(t);
                clock.restart();
            }
            return core::FolderWalker::Continue;
        });
        // Only a stop caused by cancel returns early, with complete still false. A walk that ends
        // false for another reason goes on with the next path.
        if (!walker.run() && cancel.load())
            return t;
    }
    t.complete = true;
    return t;
}

core::Job::State CountTreeJob::run()
{
    begin();
    // Each running total is stored before the hook is called, so totals() from another thread is
    // never behind what the hook has seen.
    const TreeTotals t = CountTree(m_paths, cancelFlag(), [this](const TreeTotals &now) {
        {
            std::lock_guard lock(m_lock);
            m_totals = now;
        }
        if (m_progress)
            m_progress(now);
    });
    {
        // The final totals replace the last running ones, with complete set when the count ran to
        // its end.
        std::lock_guard lock(m_lock);
        m_totals = t;
    }
    return finish();
}

TreeTotals CountTreeJob::totals() const
{
    std::lock_guard lock(m_lock);
    return m_totals;
}

} // namespace fileops
