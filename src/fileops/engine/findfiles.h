#pragma once
// Find: searches below a folder for items whose names match a wildcard, on any thread,
// handing matches over in batches while it works; another thread may cancel it.
#include "core/job/job.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace fileops {

// '*' any run (also empty), '?' one character; case-insensitive. A pattern without either
// matches names that contain it. Several patterns may be given separated by ';'.
class NameMatcher
{
public:
    explicit NameMatcher(const QString &patterns);
    bool matches(const QString &name) const;
    bool isEmpty() const { return m_patterns.isEmpty(); }

private:
    QStringList m_patterns; // case-folded, each with its wildcards
};

struct FindHit
{
    QString path; // full path, decoded losslessly
    bool isDir = false;
    qint64 size = 0;
    qint64 mtime = 0; // ms since the epoch
};

class FindFiles : public core::Job
{
public:
    using BatchHook = std::function<void(const QList<FindHit> &)>;

    FindFiles(const QString &root, const QString &patterns);

    // Called with each batch of matches (on the thread that runs the search).
    void setBatchHook(BatchHook hook) { m_hook = std::move(hook); }
    // Matches per batch before a batch is handed over early.
    void setBatchSize(int n) { m_batchSize = n; }

    // Searches the whole tree below the root (the root itself is not a match). Symbolic
    // links are listed but never followed, and the search stays on the root's volume.
    // Returns false when cancelled. A search that could not read everything ends
    // FinishedWithFailures, failures() being the number of unreadable items.
    bool run();

    // counters().done and counters().total.
    qint64 foldersSearched() const { return m_counters.done.load(); }
    qint64 hits() const { return m_counters.total.load(); }
    // What could not be read (skipped): folders that could not be opened or read, and
    // entries that could not be examined; read it once run() has returned.
    QStringList unreadable() const { return m_unreadable; }

private:
    QString m_root;
    NameMatcher m_matcher;
    BatchHook m_hook;
    int m_batchSize = 200;
    QStringList m_unreadable;
};

} // namespace fileops
