/*
 * Searches a folder tree for names that match wildcard patterns. NameMatcher turns ';'-separated
 * patterns into case-folded globs, and a pattern with no wildcard is wrapped in '*'.
 * FindFiles::run walks the tree with FolderWalker, kept to the root's volume. It gathers matches
 * into batches and hands each to the hook when the batch is full or 100 ms have passed. It counts
 * the folders searched and records what it could not read as failures.
 */
#include "fileops/engine/findfiles.h"

#include "core/fs/pathcodec.h"

#include "core/fs/folderwalker.h"

#include <QElapsedTimer>
#include <sys/stat.h>

namespace fileops {

namespace {

// Glob match with backtracking over case-folded text.
bool globMatch(const QString &name, const QString &pattern)
{
    // When a '*' is seen, starP and starN note where it was. A later mismatch retries with the
    // star taking one more character, e.g. "a*c" against "abxc": the star takes "b", then "bx",
    // then 'c' matches.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

NameMatcher::NameMatcher(const QString &patterns)
{
    for (QString p : patterns.split(QLatin1Char(';'))) {
        p = p.trimmed();
        if (p.isEmpty())
            continue;
        // "abc" becomes "*abc*", so a bare word matches any name that contains it.
        if (!p.contains(QLatin1Char('*')) && !p.contains(QLatin1Char('?')))
            p = QLatin1Char('*') + p + QLatin1Char('*');
        m_patterns << p.toCaseFolded();
    }
}

bool NameMatcher::matches(const QString &name) const
{
    const QString folded = name.toCaseFolded();
    for (const QString &p : m_patterns)
        if (globMatch(folded, p))
            return true;
    return false;
}

FindFiles::FindFiles(const QString &root, const QString &patterns) : m_root(root), m_matcher(patterns) {}

bool FindFiles::run()
{
    begin();
    m_unreadable.clear();
    const QByteArray root = core::encodePath(m_root);
    QList<FindHit> batch;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    auto flush = [&] {
        if (!batch.isEmpty() && m_hook)
            m_hook(batch);
        batch.clear();
        sinceBatch.restart();
    };

    core::FolderWalker walker(root);
    walker.setSameVolume(true);
    walker.setCancelFlag(&cancelFlag());
    // A folder that cannot be read, or an entry that cannot be examined (in a folder that can
    // be read but not searched), is something the search may have missed.
    walker.setErrorHook([&](const core::FolderWalker::WalkError &e) {
        m_unreadable << core::decodePath(e.path);
        addFailure();
        if (!e.isEntry())
            --m_counters.done; // counted when it was found
        return core::FolderWalker::SkipFolder;
    });
    dev_t device = 0;
    walker.setVisitor([&](const core::WalkEntry &e) {
        // Only folders on the root's device count as searched; device is set before walker.run().
        if (e.isDir() && e.st->st_dev == device)
            ++m_counters.done;
        if (m_matcher.matches(e.fileName())) {
            FindHit hit;
            hit.path = e.path();
            hit.isDir = e.isDir();
            hit.size = hit.isDir ? 0 : qint64(e.st->st_size);
            hit.mtime = qint64(e.st->st_mtim.tv_sec) * 1000 + e.st->st_mtim.tv_nsec / 1000000;
            batch << hit;
            ++m_counters.total;
            if (batch.size() >= m_batchSize)
                flush();
        }
        // This is checked on every entry, matched or not, so waiting matches are handed over even
        // when the batch is not full.
        if (sinceBatch.elapsed() >= 100)
            flush();
        return core::FolderWalker::Continue;
    });
    // The root is followed when it is a link; nothing below it is.
    struct stat rootSt;
    // An empty path, a failed stat or a root that is not a folder ends the search with one
    // failure.
    if (root.isEmpty() || ::stat(root.constData(), &rootSt) != 0 || !S_ISDIR(rootSt.st_mode)) {
        m_unreadable << m_root;
        addFailure();
        return finish() != Cancelled;
    }
    device = rootSt.st_dev;
    ++m_counters.done;
    walker.run();
    // Hands over the last partial batch.
    flush();
    return finish() != Cancelled;
}

} // namespace fileops
