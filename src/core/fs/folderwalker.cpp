#include "core/fs/folderwalker.h"

#include "core/fs/pathcodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace core {

namespace {

// Folders deeper than this many levels below the deepest open one have their descriptor
// closed while the walk is below them, and reopened through ".." on the way back: a deep
// tree never runs out of descriptors.
constexpr size_t kOpenLevels = 64;

// The records of getdents64: readdir would read the same, through a smaller buffer.
struct LinuxDirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

void appendName(QByteArray &path, const char *name)
{
    if (!path.endsWith('/'))
        path += '/';
    path += name;
}

} // namespace

QByteArray WalkEntry::rawPath() const
{
    QByteArray p = *folder;
    appendName(p, name);
    return p;
}

QString WalkEntry::fileName() const
{
    return decodePath(name, qsizetype(qstrlen(name)));
}

QString WalkEntry::path() const
{
    return decodePath(rawPath());
}

struct FolderWalker::Level
{
    struct Sub
    {
        QByteArray name;
        struct stat st;
        void *tag;
    };
    int fd = -1; // -1 while closed to spare descriptors
    dev_t dev = 0;
    ino_t ino = 0;
    qsizetype pathLength = 0;
    int depth = 0;
    void *tag = nullptr;
    std::vector<Sub> subfolders;
    size_t next = 0;
};

FolderWalker::FolderWalker(const QByteArray &start) : m_start(start)
{
    while (m_start.size() > 1 && m_start.endsWith('/'))
        m_start.chop(1);
}

FolderWalker::FolderWalker(const QString &start) : FolderWalker(encodePath(start)) {}

FolderWalker::ErrorAction FolderWalker::onError(const QByteArray &path, int error, int depth, void *tag,
                                                const char *entryName)
{
    if (entryName)
        ++m_unreachable;
    else
        ++m_unreadable;
    const ErrorAction a = m_error ? m_error(WalkError{path, error, depth, tag, entryName}) : SkipFolder;
    if (a == StopWalk)
        m_stopped = true;
    return a;
}

bool FolderWalker::statEntry(const Level &level, const char *name, struct stat &st)
{
    for (;;) {
        if (::fstatat(level.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        const int error = errno;
        if (error == ENOENT)
            return false; // gone since it was listed: nothing was missed
        // Any other failure (a folder that can be read but not searched gives EACCES for
        // every entry) means an entry the walk cannot reach: its users must hear of it.
        QByteArray path = m_path;
        appendName(path, name);
        if (onError(path, error, level.depth + 1, level.tag, name) != Retry)
            return false;
    }
}

bool FolderWalker::readFolder(Level &level)
{
    ++m_foldersRead;
    alignas(8) char buffer[32 * 1024];
    const bool deeper = m_maxDepth <= 0 || level.depth + 1 < m_maxDepth;
    WalkEntry entry;
    entry.dirFd = level.fd;
    entry.depth = level.depth + 1;
    entry.folder = &m_path;
    entry.folderTag = level.tag;
    struct stat st;
    entry.st = &st;
    for (;;) {
        const long n = syscall(SYS_getdents64, level.fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A folder that fails part way keeps what was read; a retry would repeat it.
            onError(m_path, errno, level.depth, level.tag);
            return !m_stopped;
        }
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(buffer + pos);
            pos += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (isCancelled())
                return false;
            if (!statEntry(level, name, st)) {
                if (m_stopped)
                    return false;
                continue;
            }
            entry.name = name;
            entry.tag = nullptr;
            const Action a = m_visit ? m_visit(entry) : Continue;
            if (a == Stop) {
                m_stopped = true;
                return false;
            }
            if (a == Continue && deeper && S_ISDIR(st.st_mode) &&
                (!m_sameVolume || st.st_dev == m_startSt.st_dev))
                level.subfolders.push_back({QByteArray(name), st, entry.tag});
        }
    }
}

bool FolderWalker::run()
{
    m_stopped = false;
    m_unreadable = m_unreachable = m_foldersRead = 0;
    m_startSt = {};
    m_path = m_start;
    int fd = -1;
    // The start folder is opened following a link: a home folder may well be one.
    while (!m_start.isEmpty()) {
        fd = ::open(m_start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            break;
        m_startError = errno;
        if (onError(m_start, m_startError, 0, m_startTag) != Retry)
            return false;
    }
    if (fd < 0) {
        m_startError = ENOENT;
        return false;
    }
    m_startError = 0;
    ::fstat(fd, &m_startSt);

    std::vector<Level> stack;
    stack.push_back({fd, m_startSt.st_dev, m_startSt.st_ino, m_path.size(), 0, m_startTag, {}, 0});
    bool going = readFolder(stack.back());
    size_t firstOpen = 0; // levels below this index have their descriptor closed
    while (going && !stack.empty()) {
        if (isCancelled() || m_stopped)
            break;
        Level &top = stack.back();
        if (top.next < top.subfolders.size()) {
            const Level::Sub &sub = top.subfolders[top.next++];
            m_path.truncate(top.pathLength);
            appendName(m_path, sub.name.constData());
            int child = -1;
            for (;;) {
                child =
                    ::openat(top.fd, sub.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0 || errno == ENOENT)
                    break;
                if (onError(m_path, errno, top.depth + 1, sub.tag) != Retry)
                    break;
            }
            if (child < 0) {
                going = !m_stopped;
                continue;
            }
            struct stat cst;
            if (::fstat(child, &cst) != 0 || cst.st_dev != sub.st.st_dev || cst.st_ino != sub.st.st_ino) {
                ::close(child); // replaced by something else since it was listed
                continue;
            }
            const int depth = top.depth + 1;
            if (stack.size() - firstOpen >= kOpenLevels) {
                ::close(stack[firstOpen].fd);
                stack[firstOpen].fd = -1;
                ++firstOpen;
            }
            stack.push_back({child, cst.st_dev, cst.st_ino, m_path.size(), depth, sub.tag, {}, 0});
            going = readFolder(stack.back());
            continue;
        }

        // The folder is done: back to its parent.
        Level done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) {
            ::close(done.fd);
            break;
        }
        Level &parent = stack.back();
        if (parent.fd < 0) {
            const int up = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat ust;
            if (up < 0 || ::fstat(up, &ust) != 0 || ust.st_dev != parent.dev || ust.st_ino != parent.ino) {
                // The tree was moved while the walk was below it: the way back is lost.
                if (up >= 0)
                    ::close(up);
                ::close(done.fd);
                m_path.truncate(parent.pathLength);
                onError(m_path, up < 0 ? errno : ESTALE, parent.depth, parent.tag);
                m_stopped = true;
                break;
            }
            parent.fd = up;
            firstOpen = stack.size() - 1;
        }
        ::close(done.fd);
        m_path.truncate(parent.pathLength);
        if (m_leave) {
            const Level::Sub &sub = parent.subfolders[parent.next - 1];
            WalkEntry e;
            e.dirFd = parent.fd;
            e.name = sub.name.constData();
            e.st = &sub.st;
            e.depth = done.depth;
            e.folder = &m_path;
            e.folderTag = parent.tag;
            e.tag = sub.tag;
            if (m_leave(e) == Stop)
                m_stopped = true;
        }
    }
    for (const Level &l : stack)
        if (l.fd >= 0)
            ::close(l.fd);
    return !isCancelled() && !m_stopped;
}

} // namespace core
