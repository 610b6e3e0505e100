#include "fileops/engine/findfiles.h"

#include "core/fs/pathcodec.h"

#include <QElapsedTimer>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileops {

namespace {

// Glob match with backtracking over case-folded text.
bool globMatch(const QString &name, const QString &pattern)
{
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
    QByteArray root = core::encodePath(m_root);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    struct stat rootSt;
    if (root.isEmpty() || ::stat(root.constData(), &rootSt) != 0 || !S_ISDIR(rootSt.st_mode)) {
        m_unreadable << m_root;
        return !isCancelled();
    }
    const dev_t device = rootSt.st_dev;

    QList<FindHit> batch;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    auto flush = [&] {
        if (!batch.isEmpty() && m_hook)
            m_hook(batch);
        batch.clear();
        sinceBatch.restart();
    };

    std::vector<QByteArray> pending{root};
    while (!pending.empty() && !isCancelled()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            m_unreadable << core::decodePath(folder);
            continue;
        }
        ++m_folders;
        const QByteArray prefix = folder == "/" ? folder : folder + '/';
        std::vector<QByteArray> subfolders;
        while (dirent *e = ::readdir(dir)) {
            if ((e->d_name[0] == '.' && e->d_name[1] == 0) ||
                (e->d_name[0] == '.' && e->d_name[1] == '.' && e->d_name[2] == 0))
                continue;
            const QByteArray rawName(e->d_name);
            const QString name = core::decodePath(rawName);
            const bool match = m_matcher.matches(name);
            struct stat st;
            const bool known = (match || e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) &&
                               ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            const bool isDir = known && S_ISDIR(st.st_mode);
            if (isDir && st.st_dev == device)
                subfolders.push_back(prefix + rawName);
            if (match) {
                FindHit hit;
                hit.path = core::decodePath(prefix + rawName);
                hit.isDir = isDir;
                if (known) {
                    hit.size = isDir ? 0 : qint64(st.st_size);
                    hit.mtime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                }
                batch << hit;
                ++m_hits;
                if (batch.size() >= m_batchSize)
                    flush();
            }
        }
        ::closedir(dir);
        // Depth first, each folder's subfolders in the order they were listed.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            pending.push_back(std::move(*it));
        if (sinceBatch.elapsed() >= 100)
            flush();
    }
    flush();
    return !isCancelled();
}

} // namespace fileops
