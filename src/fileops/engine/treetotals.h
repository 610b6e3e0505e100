#pragma once
// The totals of the Properties window: files, folders and bytes below a selection.
#include "core/job/job.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

namespace fileops {

struct TreeTotals
{
    qint64 files = 0;
    qint64 folders = 0; // the selected folders themselves included
    qint64 bytes = 0;
    qint64 unreadable = 0; // items that could not be read: the totals are then lower bounds
    bool complete = false; // the count ran to its end (it may still have missed unreadable items)
};

// Counts the items and everything below them (links not followed, each tree on its own
// volume: a folder mounted below one is counted, not entered). Folders that cannot be read
// count as empty, and they and entries that cannot be examined count in `unreadable`.
// `progress` is called now and then with the running totals; a cancelled count returns what
// it had, with complete false.
TreeTotals CountTree(const QStringList &paths, const std::atomic<bool> &cancel,
                     const std::function<void(const TreeTotals &)> &progress = {});

// CountTree as a job, for a window that runs it beside the user interface and cancels it when
// it goes.
class CountTreeJob : public core::Job
{
public:
    explicit CountTreeJob(QStringList paths) : m_paths(std::move(paths)) {}
    // Called on the job's thread now and then with the running totals.
    void setProgressHook(std::function<void(const TreeTotals &)> hook) { m_progress = std::move(hook); }
    State run();
    // What was counted (any thread; complete once the job has finished).
    TreeTotals totals() const;

private:
    QStringList m_paths;
    std::function<void(const TreeTotals &)> m_progress;
    mutable std::mutex m_lock;
    TreeTotals m_totals;
};

} // namespace fileops
