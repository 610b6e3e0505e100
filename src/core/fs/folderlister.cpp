#include "core/fs/folderlister.h"

#include "core/fs/dirents.h"
#include "core/fs/pathcodec.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace core {

static bool isDotOrDotDot(const char *n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// The fields of a stat the list shows, read with statx asking for those alone and never
// waiting for a network volume to bring its attributes up to date (what it has cached is
// what a list shows anyway); fstatat where the system has no statx.
struct Attributes
{
    quint32 mode;
    qint64 size;
    qint64 mtime; // ms since the epoch
};

static bool statAttributes(int fd, const char *name, bool follow, Attributes &a)
{
#ifdef STATX_BASIC_STATS
    static std::atomic_bool noStatx{false};
    if (!noStatx.load(std::memory_order_relaxed)) {
        struct statx sx;
        const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_DONT_SYNC;
        if (::statx(fd, name, flags, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &sx) == 0) {
            a.mode = sx.stx_mode;
            a.size = qint64(sx.stx_size);
            a.mtime = qint64(sx.stx_mtime.tv_sec) * 1000 + sx.stx_mtime.tv_nsec / 1000000;
            return true;
        }
        if (errno != ENOSYS && errno != EPERM) // EPERM: a sandbox that refuses the call
            return false;
        noStatx.store(true, std::memory_order_relaxed);
    }
#endif
    struct stat st;
    if (::fstatat(fd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    a.mode = st.st_mode;
    a.size = qint64(st.st_size);
    a.mtime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

// What the stat pass found of one entry; copied into its FileEntry once the pass is done,
// so that the pass never writes where the names are being decoded.
struct Found
{
    Attributes a;
    bool ok;
    bool isLink;
};

// Stats the entry `name` of the folder `fd`: links are followed, a dangling link is listed
// as what it is.
static void statEntry(int fd, const char *name, unsigned char type, Found &f)
{
    f.isLink = false;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        Attributes link;
        if (statAttributes(fd, name, false, link) && S_ISLNK(link.mode)) {
            f.isLink = true;
            f.ok = statAttributes(fd, name, true, f.a);
            if (!f.ok) {
                f.a = link;
                f.ok = true;
            }
        } else {
            f.ok = statAttributes(fd, name, false, f.a);
        }
    } else {
        f.ok = statAttributes(fd, name, false, f.a);
    }
}

static void fill(FileEntry &e, const Found &f, unsigned char type)
{
    e.isLink = f.isLink;
    if (f.ok) {
        e.mode = f.a.mode;
        e.isDir = S_ISDIR(f.a.mode);
        e.size = e.isDir ? 0 : f.a.size;
        e.mtime = f.a.mtime;
    } else {
        e.isDir = type == DT_DIR;
    }
}

namespace {

EntryType entryType(unsigned char type)
{
    return type == DT_DIR ? EntryType::Folder
                          : (type == DT_LNK || type == DT_UNKNOWN ? EntryType::Unknown : EntryType::File);
}

} // namespace

namespace {

// The names one read of the folder's records kept: published whole, never changed after.
struct Batch
{
    std::vector<char> names;
    std::vector<quint32> at; // where each name starts in `names`
    std::vector<unsigned char> types;
    std::vector<Found> found; // written by the stat pass, a block of entries per thread
    size_t first = 0;         // the listing's index of the first entry
};

// The batches read so far and the stat pass's place in them. The reader publishes batches
// while a second thread stats those already there: the folder's records are still being
// read while the first entries are stat'ed.
class StatQueue
{
public:
    void publish(std::unique_ptr<Batch> batch)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_batches.push_back(std::move(batch));
        m_wake.notify_all();
    }
    void finishReading()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_readingDone = true;
        m_wake.notify_all();
    }
    bool readingDone()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_readingDone;
    }
    // The next block of entries to stat; while the reading goes on and `wait`, waits for
    // one. False when there is none.
    bool claim(Batch *&batch, size_t &from, size_t &to, bool wait)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        constexpr size_t Block = 256;
        for (;;) {
            while (m_batch < m_batches.size() && m_offset >= m_batches[m_batch]->at.size()) {
                ++m_batch;
                m_offset = 0;
            }
            if (m_batch < m_batches.size()) {
                batch = m_batches[m_batch].get();
                from = m_offset;
                to = std::min(from + Block, batch->at.size());
                m_offset = to;
                return true;
            }
            if (m_readingDone || !wait)
                return false;
            m_wake.wait(lock);
        }
    }
    // Once the reading is done and no one stats any more.
    const std::vector<std::unique_ptr<Batch>> &batches() const { return m_batches; }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Batch>> m_batches;
    size_t m_batch = 0, m_offset = 0;
    bool m_readingDone = false;
};

} // namespace

ListingResult listFolder(const QString &folder, const std::atomic_bool *cancel,
                         const std::function<void(const std::vector<FileEntry> &)> &alongside,
                         const NameFilter &keep)
{
    ListingResult r;
    const QByteArray path = encodePath(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    StatQueue queue;
    auto statBlocks = [&](bool waitForReading) {
        Batch *b;
        size_t from, to;
        while (!cancelled() && queue.claim(b, from, to, waitForReading)) {
            for (size_t i = from; i < to; ++i)
                statEntry(fd, b->names.data() + b->at[i], b->types[i], b->found[i]);
            if (waitForReading && queue.readingDone())
                return;
        }
    };
    // The helper stats while the records are read; once they are, it decodes the names (and
    // runs `alongside`) while this thread stats, then helps with what is left.
    auto decode = [&] {
        for (const auto &b : queue.batches())
            for (size_t i = 0; i < b->at.size(); ++i) {
                const size_t end = i + 1 < b->at.size() ? b->at[i + 1] : b->names.size();
                r.entries[b->first + i].name =
                    decodePath(b->names.data() + b->at[i], qsizetype(end - b->at[i] - 1));
            }
    };
    std::thread helper;
    constexpr size_t HelperFrom = 2048; // fewer entries are not worth a thread

    size_t n = 0;
    {
        // One large buffer: readdir's 32 KiB takes a thousand calls for a million entries.
        constexpr size_t BufferSize = 1 << 20;
        std::unique_ptr<char[]> buffer(new char[BufferSize]);
        for (;;) {
            const long got = readDirents(fd, buffer.get(), BufferSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || cancelled()) // an error part way keeps what was read, as readdir does
                break;
            auto batch = std::make_unique<Batch>();
            batch->first = n;
            batch->names.reserve(size_t(got));
            for (long pos = 0; pos < got;) {
                const auto *d = reinterpret_cast<const LinuxDirent64 *>(buffer.get() + pos);
                pos += d->d_reclen;
                const char *name = d->d_name;
                if (isDotOrDotDot(name))
                    continue;
                const size_t length = std::strlen(name);
                if (keep && !keep(name, qsizetype(length), entryType(d->d_type)))
                    continue;
                batch->at.push_back(quint32(batch->names.size()));
                batch->names.insert(batch->names.end(), name, name + length + 1);
                batch->types.push_back(d->d_type);
            }
            if (batch->at.empty())
                continue;
            batch->found.resize(batch->at.size());
            n += batch->at.size();
            queue.publish(std::move(batch));
            if (!helper.joinable() && n >= HelperFrom)
                helper = std::thread([&] {
                    statBlocks(true);
                    decode();
                    if (alongside)
                        alongside(r.entries);
                    statBlocks(false);
                });
        }
    }
    r.entries.resize(n); // before the helper learns the reading is done and decodes
    queue.finishReading();
    if (helper.joinable()) {
        statBlocks(false);
        helper.join();
    } else {
        decode();
        if (alongside)
            alongside(r.entries);
        statBlocks(false);
    }
    ::close(fd);
    if (cancelled()) {
        r.entries.clear();
        return r;
    }
    for (const auto &b : queue.batches())
        for (size_t i = 0; i < b->at.size(); ++i)
            fill(r.entries[b->first + i], b->found[i], b->types[i]);
    return r;
}

template <typename F> static void forEachSubfolder(const QString &folder, F &&f)
{
    const QByteArray path = encodePath(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (struct dirent *de = ::readdir(dir)) {
        if (isDotOrDotDot(de->d_name))
            continue;
        bool isDir = de->d_type == DT_DIR;
        if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::fstatat(fd, de->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir && !f(de->d_name))
            break;
    }
    ::closedir(dir);
}

QStringList listSubfolders(const QString &folder)
{
    QStringList names;
    forEachSubfolder(folder, [&](const char *n) {
        names << decodePath(n, qsizetype(std::strlen(n)));
        return true;
    });
    return names;
}

bool hasSubfolders(const QString &folder)
{
    bool any = false;
    forEachSubfolder(folder, [&](const char *) {
        any = true;
        return false;
    });
    return any;
}

} // namespace core
