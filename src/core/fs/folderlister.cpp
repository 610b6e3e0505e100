#include "core/fs/folderlister.h"

#include "core/fs/pathcodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace core {

static bool isDotOrDotDot(const char *n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// Fills `e` from the entry `name` of the folder `fd`: links are followed, a dangling link
// is listed as what it is.
static void statEntry(int fd, const char *name, unsigned char type, FileEntry &e)
{
    struct stat st;
    bool ok;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat lst;
        if (::fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode)) {
            e.isLink = true;
            ok = ::fstatat(fd, name, &st, 0) == 0;
            if (!ok) {
                st = lst;
                ok = true;
            }
        } else {
            ok = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
    } else {
        ok = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (ok) {
        e.mode = st.st_mode;
        e.isDir = S_ISDIR(st.st_mode);
        e.size = e.isDir ? 0 : qint64(st.st_size);
        e.mtime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    } else {
        e.isDir = type == DT_DIR;
    }
}

ListingResult listFolder(const QString &folder, const std::atomic_bool *cancel,
                         const std::function<void(const std::vector<FileEntry> &)> &alongside)
{
    ListingResult r;
    const QByteArray path = encodePath(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        r.error = errno;
        ::close(fd);
        return r;
    }
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    // The names first, as bytes, so that the stat pass can be shared by two threads.
    std::vector<char> names;
    std::vector<quint32> at; // where each name starts in `names`
    std::vector<unsigned char> types;
    names.reserve(64 * 1024);
    while (struct dirent *de = ::readdir(dir)) {
        if (isDotOrDotDot(de->d_name))
            continue;
        if (cancelled())
            break;
        at.push_back(quint32(names.size()));
        names.insert(names.end(), de->d_name, de->d_name + std::strlen(de->d_name) + 1);
        types.push_back(de->d_type);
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
    ::closedir(dir);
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
