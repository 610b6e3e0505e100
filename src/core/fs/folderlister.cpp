#include "core/fs/folderlister.h"

#include "core/fs/pathcodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// Fills `e` from the entry `name` of the folder `fd`: links are followed, a dangling link
// is listed as what it is.
static void statEntry(int fd, const char *name, unsigned char type, FileEntry &e)
{
    Attributes a;
    bool ok;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        Attributes link;
        if (statAttributes(fd, name, false, link) && S_ISLNK(link.mode)) {
            e.isLink = true;
            ok = statAttributes(fd, name, true, a);
            if (!ok) {
                a = link;
                ok = true;
            }
        } else {
            ok = statAttributes(fd, name, false, a);
        }
    } else {
        ok = statAttributes(fd, name, false, a);
    }
    if (ok) {
        e.mode = a.mode;
        e.isDir = S_ISDIR(a.mode);
        e.size = e.isDir ? 0 : a.size;
        e.mtime = a.mtime;
    } else {
        e.isDir = type == DT_DIR;
    }
}

namespace {

// The records of getdents64, read through one large buffer: readdir's is 32 KiB, a
// thousand calls for a folder of a million entries.
struct LinuxDirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

EntryType entryType(unsigned char type)
{
    return type == DT_DIR ? EntryType::Folder
                          : (type == DT_LNK || type == DT_UNKNOWN ? EntryType::Unknown : EntryType::File);
}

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

    // The names first, as bytes, so that the stat pass can be shared by two threads.
    std::vector<char> names;
    std::vector<quint32> at; // where each name starts in `names`
    std::vector<unsigned char> types;
    names.reserve(64 * 1024);
    {
        constexpr size_t BufferSize = 1 << 20;
        std::unique_ptr<char[]> buffer(new char[BufferSize]);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer.get(), BufferSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || cancelled()) // an error part way keeps what was read, as readdir does
                break;
            for (long pos = 0; pos < n;) {
                const auto *d = reinterpret_cast<const LinuxDirent64 *>(buffer.get() + pos);
                pos += d->d_reclen;
                const char *name = d->d_name;
                if (isDotOrDotDot(name))
                    continue;
                const size_t length = std::strlen(name);
                if (keep && !keep(name, qsizetype(length), entryType(d->d_type)))
                    continue;
                at.push_back(quint32(names.size()));
                names.insert(names.end(), name, name + length + 1);
                types.push_back(d->d_type);
            }
        }
    }
    const size_t n = at.size();
    r.entries.resize(n);

    auto decode = [&] {
        for (size_t i = 0; i < n; ++i) {
            const size_t end = i + 1 < n ? at[i + 1] : names.size();
            r.entries[i].name = decodePath(names.data() + at[i], qsizetype(end - at[i] - 1));
        }
    };
    // Both threads take the next block of entries to stat until none is left.
    constexpr size_t Block = 256;
    std::atomic<size_t> next{0};
    auto statAll = [&] {
        for (;;) {
            const size_t from = next.fetch_add(Block, std::memory_order_relaxed);
            if (from >= n || cancelled())
                return;
            for (size_t i = from; i < std::min(n, from + Block); ++i)
                statEntry(fd, names.data() + at[i], types[i], r.entries[i]);
        }
    };
    if (n < 2048) { // not worth a thread
        decode();
        if (alongside)
            alongside(r.entries);
        statAll();
    } else {
        // The helper decodes the names (and runs `alongside`) while this thread stats,
        // then helps with what is left; they write different fields of each entry.
        std::thread helper([&] {
            decode();
            if (alongside)
                alongside(r.entries);
            statAll();
        });
        statAll();
        helper.join();
    }
    ::close(fd);
    if (cancelled())
        r.entries.clear();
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
