#include "foldersize/engine/folderscan.h"

#include "core/fs/pathcodec.h"

#include <QDir>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace foldersize {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The records of getdents64; glibc's readdir reads the same way but with a smaller buffer.
struct LinuxDirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Calls `entry(name, length, type)` for every entry of the open folder except "." and "..";
// stops early when `entry` returns false.
template <typename F> void readEntries(int fd, F &&entry)
{
    alignas(8) char buffer[64 * 1024];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(buffer + pos);
            pos += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (!entry(name, d->d_type))
                return;
        }
    }
}

QByteArray childPath(const QByteArray &parent, const char *name)
{
    QByteArray p = parent;
    if (!p.endsWith('/'))
        p += '/';
    p += name;
    return p;
}

} // namespace

FolderScan::FolderScan(const QByteArray &startFolder)
{
    if (startFolder.isEmpty())
        return;
    QByteArray p = startFolder;
    if (!p.startsWith('/')) {
        const QByteArray cwd = core::encodePath(QDir::currentPath());
        p = childPath(cwd, p.constData());
    }
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    m_start = p;
}

static FolderScan::PhaseHook &phaseHook()
{
    static FolderScan::PhaseHook hook;
    return hook;
}

void FolderScan::setPhaseHook(PhaseHook hook)
{
    phaseHook() = std::move(hook);
}

void FolderScan::setPhase(Phase p)
{
    m_progress.store(0, std::memory_order_relaxed);
    m_phase.store(p, std::memory_order_release);
    if (phaseHook())
        phaseHook()(this, p);
}

// Folders waiting to be read, shared by the reading threads.
struct FolderScan::Walk
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Node *> pending;
    int busy = 0;
};

// Reads one folder: counts its regular files and queues its subfolders on the same volume.
// A folder that cannot be opened keeps 0 files and 0 bytes and is not entered.
void FolderScan::readFolder(Node *node, Walk &walk)
{
    const int fd = ::open(node->path.constData(), kDirFlags);
    if (fd < 0)
        return;
    std::vector<QByteArray> subfolders;
    readEntries(fd, [&](const char *name, unsigned char type) {
        if (isCanceled())
            return false;
        if (type == DT_DIR || type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return true;
            if (S_ISDIR(st.st_mode)) {
                // Another volume mounted below the start folder is not part of the scan.
                if (st.st_dev == m_device)
                    subfolders.push_back(QByteArray(name));
                return true;
            }
            if (S_ISREG(st.st_mode)) {
                ++node->files;
                node->bytes += quint64(st.st_size);
            }
            return true;
        }
        if (type != DT_REG)
            return true;
        struct statx sx;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE, &sx) == 0 &&
            S_ISREG(sx.stx_mode)) {
            ++node->files;
            node->bytes += sx.stx_size;
        }
        return true;
    });
    ::close(fd);
    if (subfolders.empty() || isCanceled())
        return;

    std::lock_guard lock(walk.mutex);
    node->children.reserve(subfolders.size());
    for (const QByteArray &name : subfolders) {
        Node &child = m_store.emplace_back();
        child.path = childPath(node->path, name.constData());
        child.parent = node;
        node->children.push_back(&child);
    }
    // Last in, first out keeps the walk close to depth first, so few folders wait at a time.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
        walk.pending.push_back(*it);
    m_progress.fetch_add(qint64(subfolders.size()), std::memory_order_relaxed);
    walk.wake.notify_all();
}

void FolderScan::walk()
{
    Walk w;
    w.pending.push_back(&m_store.front());
    auto worker = [&]() {
        std::unique_lock lock(w.mutex);
        for (;;) {
            w.wake.wait(lock, [&] { return !w.pending.empty() || w.busy == 0 || isCanceled(); });
            if (w.pending.empty() || isCanceled()) {
                w.wake.notify_all();
                return;
            }
            Node *n = w.pending.back();
            w.pending.pop_back();
            ++w.busy;
            lock.unlock();
            readFolder(n, w);
            lock.lock();
            --w.busy;
            if (w.pending.empty() && w.busy == 0)
                w.wake.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < m_threads; ++t)
        helpers.emplace_back(worker);
    worker();
    for (auto &h : helpers)
        h.join();
}

bool FolderScan::run()
{
    m_canceled.store(false);
    m_store.clear();
    m_nodes.clear();
    m_rows.clear();
    m_totals = {};
    m_startReadable = m_volumeRoot = false;

    setPhase(Listing);
    if (!m_start.isEmpty()) {
        m_store.emplace_back().path = m_start;
        struct stat st, up;
        const int fd = ::open(m_start.constData(), kDirFlags);
        m_startReadable = fd >= 0 && fstat(fd, &st) == 0;
        if (fd >= 0)
            ::close(fd);
        if (m_startReadable) {
            m_device = st.st_dev;
            const QByteArray parent = childPath(m_start, "..");
            m_volumeRoot = m_start == "/" || (stat(parent.constData(), &up) == 0 && up.st_dev != st.st_dev);
            walk();
        }
    }
    if (isCanceled()) {
        setPhase(Canceled);
        return false;
    }

    // The listing order: depth first, each folder before its subfolders, siblings in the
    // order the file system returned them.
    m_nodes.reserve(m_store.size());
    if (!m_store.empty()) {
        std::vector<Node *> stack{&m_store.front()};
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            m_nodes.push_back(n);
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(*it);
        }
    }

    // Own totals were counted while reading each folder; this pass gathers them per row.
    setPhase(Totaling);
    for (Node *n : m_nodes) {
        if (isCanceled()) {
            setPhase(Canceled);
            return false;
        }
        n->subFiles = n->files;
        n->subBytes = n->bytes;
        m_progress.fetch_add(1, std::memory_order_relaxed);
    }

    // Subtree totals in one pass from the deepest folders up: each folder hands its subtree
    // sums to its parent, which the listing placed before it.
    setPhase(Subtotaling);
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        if (isCanceled()) {
            setPhase(Canceled);
            return false;
        }
        const Node *n = *it;
        if (n->parent) {
            n->parent->subFiles += n->subFiles;
            n->parent->subBytes += n->subBytes;
        }
        m_progress.fetch_add(1, std::memory_order_relaxed);
    }

    // Rows sorted by path as text; a "/" behind each path keeps every subtree together.
    m_rows.reserve(qsizetype(m_nodes.size()));
    std::vector<QString> keys;
    keys.reserve(m_nodes.size());
    for (const Node *n : m_nodes) {
        FolderRow r;
        r.rawPath = n->path;
        r.path = core::displayName(core::decodePath(n->path));
        r.files = n->files;
        r.bytes = n->bytes;
        r.filesWithSubfolders = n->subFiles;
        r.bytesWithSubfolders = n->subBytes;
        keys.push_back(r.path.endsWith(QLatin1Char('/')) ? r.path : r.path + QLatin1Char('/'));
        m_rows.append(std::move(r));
        m_totals.files += n->files;
        m_totals.bytes += n->bytes;
    }
    m_totals.folders = m_rows.size();
    std::vector<qsizetype> order(size_t(m_rows.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return QStringView(keys[size_t(a)]).compare(QStringView(keys[size_t(b)])) < 0;
    });
    QList<FolderRow> sorted;
    sorted.reserve(m_rows.size());
    for (qsizetype i : order)
        sorted.append(std::move(m_rows[i]));
    m_rows = std::move(sorted);

    setPhase(Finished);
    return true;
}

QStringList FolderScan::listingOrder() const
{
    QStringList list;
    for (const Node *n : m_nodes)
        list.append(core::displayName(core::decodePath(n->path)));
    if (m_volumeRoot && !list.isEmpty())
        list.append(list.takeFirst());
    return list;
}

} // namespace foldersize
