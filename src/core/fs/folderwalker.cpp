#include "core/fs/folderwalker.h"

#include "core/fs/dirents.h"
#include "core/fs/pathcodec.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace core {

namespace {

// Opens the start folder of a walk, following a link (a home folder may well be one), as
// long as `retry` says to try again after a failure. -1 with `error` set when it could not
// be opened (ENOENT for an empty path); `error` is 0 once it is open.
template <typename Retry> int openStartFolder(const QByteArray &start, int *error, Retry retry)
{
    *error = ENOENT;
    while (!start.isEmpty()) {
        const int fd = ::open(start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            *error = 0;
            return fd;
        }
        *error = errno;
        if (!retry(*error))
            return -1;
    }
    return -1;
}

// Folders deeper than this many levels below the deepest open one have their descriptor
// closed while the walk is below them, and reopened through ".." on the way back: a deep
// tree never runs out of descriptors.
constexpr size_t kOpenLevels = 64;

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
        const long n = readDirents(level.fd, buffer, sizeof buffer);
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
    const int fd = openStartFolder(
        m_start, &m_startError, [&](int error) { return onError(m_start, error, 0, m_startTag) == Retry; });
    if (fd < 0)
        return false;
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

// One open folder of a thread's stack and its subfolders not yet read: [next, end).
// Thieves lower `end`; everything else belongs to the owning thread.
struct ParallelLevel
{
    struct Sub
    {
        size_t name; // offset in names
        void *tag;
    };
    int fd = -1; // -1 while closed to spare descriptors
    dev_t dev = 0;
    ino_t ino = 0;
    int depth = 0;
    void *tag = nullptr;
    std::vector<char> names;
    std::vector<Sub> subs;
    size_t next = 0;
    size_t end = 0;
};

struct ParallelFolderWalker::Worker
{
    std::mutex lock; // guards the stack's shape and each level's `end` against thieves
    std::vector<ParallelLevel> stack;
    size_t firstOpen = 0;
    // The subfolders of the folder being read, handed to its level once it is read.
    std::vector<char> names;
    std::vector<ParallelLevel::Sub> subs;
    alignas(8) char buffer[32 * 1024];
};

struct ParallelFolderWalker::Shared
{
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<int> active{0}; // threads whose stacks hold work
    std::atomic<bool> stop{false};
    std::atomic<bool> others{true}; // other threads may take work (see the rotational rule)
    std::atomic<int> idle{0};
    std::mutex idleLock;
    std::condition_variable wake;
    // The rotational rule's window: folders and entries read by thread 0, and since when.
    int windowFolders = 0;
    qint64 windowEntries = 0;
    std::chrono::steady_clock::time_point windowStart;
};

bool ParallelFolderWalker::isRotational(dev_t dev)
{
    // A partition has no queue of its own: its disk's is one folder up.
    char path[96];
    for (const char *queue : {"queue/rotational", "../queue/rotational"}) {
        std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/%s", major(dev), minor(dev), queue);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        ::close(fd);
        return n == 1 && c == '1';
    }
    return false;
}

ParallelFolderWalker::ParallelFolderWalker(const QByteArray &start) : m_start(start)
{
    while (m_start.size() > 1 && m_start.endsWith('/'))
        m_start.chop(1);
}

ParallelFolderWalker::~ParallelFolderWalker() = default;

namespace {

constexpr int kWindowFolders = 32;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

} // namespace

bool ParallelFolderWalker::stopped() const
{
    return m_shared->stop.load(std::memory_order_relaxed) ||
           (m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed));
}

void ParallelFolderWalker::stopAll()
{
    m_shared->stop.store(true);
    std::lock_guard lock(m_shared->idleLock);
    m_shared->wake.notify_all();
}

FolderWalker::ErrorAction ParallelFolderWalker::onError(int thread, int error, int depth, void *tag,
                                                        const char *entryName, void *entryTag)
{
    static const QByteArray noPath;
    const FolderWalker::ErrorAction a =
        m_error ? m_error(FolderWalker::WalkError{noPath, error, depth, tag, entryName, entryTag}, thread)
                : FolderWalker::SkipFolder;
    if (a == FolderWalker::StopWalk)
        stopAll();
    return a;
}

// Reads one folder: visits its entries and leaves the subfolders to read in the worker's
// scratch lists. False when the walk is to stop.
bool ParallelFolderWalker::readFolder(int thread, int fd, dev_t dev, int depth, void *tag)
{
    Worker &w = *m_shared->workers[size_t(thread)];
    w.names.clear();
    w.subs.clear();
    WalkEntry entry;
    entry.dirFd = fd;
    entry.depth = depth + 1;
    entry.folderTag = tag;
    struct stat st;
    entry.st = &st;
    qint64 entries = 0;
    for (;;) {
        const long n = readDirents(fd, w.buffer, sizeof w.buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A folder that fails part way keeps what was read.
            onError(thread, errno, depth, tag);
            break;
        }
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(w.buffer + pos);
            pos += d->d_reclen;
            const char *name = d->d_name;
            if (isDotOrDotDot(name))
                continue;
            if (stopped())
                return false;
            ++entries;
            if (d->d_type == DT_DIR) {
                // Known to be a folder without a stat: its descriptor tells the rest.
                std::memset(&st, 0, sizeof st);
                st.st_mode = S_IFDIR;
                st.st_ino = d->d_ino;
                st.st_dev = dev;
            } else {
                bool examined = false;
                for (;;) {
                    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                        examined = true;
                        break;
                    }
                    const int error = errno;
                    if (error == ENOENT ||
                        onError(thread, error, depth + 1, tag, name) != FolderWalker::Retry)
                        break;
                }
                if (!examined) {
                    if (stopped())
                        return false;
                    continue;
                }
            }
            entry.name = name;
            entry.tag = nullptr;
            const FolderWalker::Action a = m_visit ? m_visit(entry, thread) : FolderWalker::Continue;
            if (a == FolderWalker::Stop) {
                stopAll();
                return false;
            }
            if (a == FolderWalker::Continue && S_ISDIR(st.st_mode)) {
                const size_t length = std::strlen(name);
                w.subs.push_back({w.names.size(), entry.tag});
                w.names.insert(w.names.end(), name, name + length + 1);
            }
        }
    }
    if (thread == 0 && !m_shared->others.load(std::memory_order_relaxed) && m_rotational) {
        Shared &sh = *m_shared;
        sh.windowEntries += entries;
        if (++sh.windowFolders >= kWindowFolders) {
            // Folders read from the cache take microseconds; from a disk that seeks,
            // milliseconds each. Only a fast window lets the other threads in.
            const auto now = std::chrono::steady_clock::now();
            const qint64 us =
                std::chrono::duration_cast<std::chrono::microseconds>(now - sh.windowStart).count();
            if (us < sh.windowFolders * 1000 + sh.windowEntries * 20) {
                sh.others.store(true);
                std::lock_guard lock(sh.idleLock);
                sh.wake.notify_all();
            }
            sh.windowFolders = 0;
            sh.windowEntries = 0;
            sh.windowStart = now;
        }
    }
    return true;
}

// One move of a thread on its own stack: opens and reads the next subfolder of the deepest
// level, or leaves a level that has none left. False once the stack is empty.
bool ParallelFolderWalker::step(int thread)
{
    Shared &sh = *m_shared;
    Worker &w = *sh.workers[size_t(thread)];
    std::unique_lock lock(w.lock);
    if (w.stack.empty())
        return false;
    ParallelLevel &top = w.stack.back();
    if (top.next < top.end) {
        const ParallelLevel::Sub sub = top.subs[top.next++];
        const char *name = top.names.data() + sub.name; // the level's names never move
        const int parentFd = top.fd, depth = top.depth + 1;
        void *parentTag = top.tag;
        lock.unlock();
        int child = -1;
        for (;;) {
            child = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                break;
            const int error = errno;
            // Gone, or replaced by a file or a link, since it was listed: nothing was missed.
            if (error == ENOENT || error == ENOTDIR || error == ELOOP)
                break;
            // Refused: the folder itself, or its holder, which may be read but not searched;
            // then the subfolder is an entry that cannot be examined, as FolderWalker has it.
            struct stat est;
            const bool reachable = error != EACCES ||
                                   ::fstatat(parentFd, name, &est, AT_SYMLINK_NOFOLLOW) == 0 ||
                                   errno != EACCES;
            const FolderWalker::ErrorAction a = reachable
                                                    ? onError(thread, error, depth, sub.tag)
                                                    : onError(thread, error, depth, parentTag, name, sub.tag);
            if (a != FolderWalker::Retry)
                break;
        }
        if (child < 0)
            return true;
        struct stat cst;
        if (::fstat(child, &cst) != 0) {
            ::close(child);
            return true;
        }
        WalkEntry e;
        e.dirFd = parentFd;
        e.name = name;
        e.st = &cst;
        e.depth = depth;
        e.folderTag = parentTag;
        e.tag = sub.tag;
        const FolderWalker::Action a = m_enter ? m_enter(e, thread) : FolderWalker::Continue;
        if (a == FolderWalker::Stop)
            stopAll();
        if (a != FolderWalker::Continue || (m_sameVolume && cst.st_dev != m_startSt.st_dev)) {
            ::close(child);
            return true;
        }
        lock.lock();
        w.stack.push_back({child, cst.st_dev, cst.st_ino, depth, sub.tag, {}, {}, 0, 0});
        if (w.stack.size() - w.firstOpen > kOpenLevels) {
            // The shallowest open level gives up its descriptor; what is left there to
            // read can no longer be taken by another thread, and is read on the way back.
            ::close(w.stack[w.firstOpen].fd);
            w.stack[w.firstOpen++].fd = -1;
        }
        lock.unlock();
        const bool going = readFolder(thread, child, cst.st_dev, depth, sub.tag);
        lock.lock();
        ParallelLevel &read = w.stack.back();
        read.names.swap(w.names);
        read.subs.swap(w.subs);
        read.end = read.subs.size();
        const size_t waiting = read.end;
        lock.unlock();
        if (waiting > 1 && sh.idle.load(std::memory_order_relaxed) > 0 &&
            sh.others.load(std::memory_order_relaxed)) {
            std::lock_guard idle(sh.idleLock);
            sh.wake.notify_one();
        }
        return going;
    }

    // The folder is done: back to its parent.
    ParallelLevel done = std::move(w.stack.back());
    w.stack.pop_back();
    if (!w.stack.empty() && w.stack.back().fd < 0) {
        ParallelLevel &parent = w.stack.back();
        const int up = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat ust;
        if (up < 0 || ::fstat(up, &ust) != 0 || ust.st_dev != parent.dev || ust.st_ino != parent.ino) {
            // The tree was moved while the walk was below it: the way back is lost.
            const int error = up < 0 ? errno : ESTALE;
            if (up >= 0)
                ::close(up);
            ::close(done.fd);
            void *tag = parent.tag;
            const int depth = parent.depth;
            lock.unlock();
            onError(thread, error, depth, tag);
            stopAll();
            return false;
        }
        parent.fd = up;
        w.firstOpen = w.stack.size() - 1;
    }
    ::close(done.fd);
    return !w.stack.empty();
}

// Takes half of the unread subfolders of the shallowest level that has any, from another
// thread's stack, with a descriptor of their folder.
bool ParallelFolderWalker::steal(int thread)
{
    Shared &sh = *m_shared;
    Worker &me = *sh.workers[size_t(thread)];
    const int n = int(sh.workers.size());
    for (int k = 1; k < n; ++k) {
        Worker &victim = *sh.workers[size_t((thread + k) % n)];
        std::lock_guard lock(victim.lock);
        for (size_t i = victim.firstOpen; i < victim.stack.size(); ++i) {
            ParallelLevel &l = victim.stack[i];
            if (l.fd < 0 || l.end <= l.next)
                continue;
            const int fd = ::fcntl(l.fd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                return false;
            const size_t take = (l.end - l.next + 1) / 2, from = l.end - take;
            ParallelLevel mine;
            mine.fd = fd;
            mine.dev = l.dev;
            mine.ino = l.ino;
            mine.depth = l.depth;
            mine.tag = l.tag;
            for (size_t s = from; s < l.end; ++s) {
                const char *name = l.names.data() + l.subs[s].name;
                mine.subs.push_back({mine.names.size(), l.subs[s].tag});
                mine.names.insert(mine.names.end(), name, name + std::strlen(name) + 1);
            }
            mine.end = mine.subs.size();
            l.end = from;
            // Counted busy before the victim can finish: the walk never looks done while
            // work is on its way.
            sh.active.fetch_add(1);
            std::lock_guard mineLock(me.lock);
            me.stack.push_back(std::move(mine));
            me.firstOpen = 0;
            return true;
        }
    }
    return false;
}

void ParallelFolderWalker::work(int thread)
{
    Shared &sh = *m_shared;
    Worker &w = *sh.workers[size_t(thread)];
    bool busy = thread == 0;
    for (;;) {
        if (busy) {
            while (!stopped() && step(thread)) {
            }
            std::lock_guard lock(w.lock);
            for (const ParallelLevel &l : w.stack)
                if (l.fd >= 0)
                    ::close(l.fd);
            w.stack.clear();
            w.firstOpen = 0;
            busy = false;
            if (sh.active.fetch_sub(1) == 1) {
                // The last busy thread: the walk is done.
                std::lock_guard idle(sh.idleLock);
                sh.wake.notify_all();
                return;
            }
        }
        for (;;) {
            if (stopped() || sh.active.load() == 0)
                return;
            if (sh.others.load(std::memory_order_relaxed) && steal(thread)) {
                busy = true;
                break;
            }
            std::unique_lock idle(sh.idleLock);
            sh.idle.fetch_add(1);
            // Woken when work is published; the timeout only bounds a missed wake-up. Kept
            // out by the rotational rule, a thread looks less often.
            sh.wake.wait_for(idle, std::chrono::milliseconds(sh.others.load() ? 1 : 20));
            sh.idle.fetch_sub(1);
        }
    }
}

bool ParallelFolderWalker::run()
{
    m_shared = std::make_unique<Shared>();
    Shared &sh = *m_shared;
    m_startSt = {};
    const int fd = openStartFolder(m_start, &m_startError, [&](int error) {
        return onError(0, error, 0, m_startTag) == FolderWalker::Retry;
    });
    if (fd < 0)
        return false;
    ::fstat(fd, &m_startSt);
    m_rotational = m_rotationalRule && m_threads > 1 && isRotational(m_startSt.st_dev);
    sh.others = !m_rotational;
    sh.windowStart = std::chrono::steady_clock::now();
    for (int t = 0; t < m_threads; ++t)
        sh.workers.push_back(std::make_unique<Worker>());
    Worker &first = *sh.workers.front();
    first.stack.push_back({fd, m_startSt.st_dev, m_startSt.st_ino, 0, m_startTag, {}, {}, 0, 0});
    sh.active = 1;
    if (readFolder(0, fd, m_startSt.st_dev, 0, m_startTag)) {
        ParallelLevel &l = first.stack.back();
        l.names.swap(first.names);
        l.subs.swap(first.subs);
        l.end = l.subs.size();
    }
    std::vector<std::thread> helpers;
    for (int t = 1; t < m_threads; ++t)
        helpers.emplace_back(&ParallelFolderWalker::work, this, t);
    work(0);
    for (std::thread &h : helpers)
        h.join();
    const bool ok = !stopped();
    m_shared.reset();
    return ok;
}

} // namespace core
