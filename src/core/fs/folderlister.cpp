#include "core/fs/folderlister.h"

#include "core/fs/pathcodec.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

static bool isDotOrDotDot(const char *n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

ListingResult listFolder(const QString &folder, const std::atomic_bool *cancel)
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
    r.entries.reserve(256);
    while (struct dirent *de = ::readdir(dir)) {
        if (isDotOrDotDot(de->d_name))
            continue;
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        FileEntry e;
        e.name = decodePath(de->d_name, qsizetype(std::strlen(de->d_name)));
        struct stat st;
        bool ok;
        if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
            struct stat lst;
            if (::fstatat(fd, de->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode)) {
                e.isLink = true;
                ok = ::fstatat(fd, de->d_name, &st, 0) == 0;
                if (!ok) { // a dangling link is listed as what it is
                    st = lst;
                    ok = true;
                }
            } else {
                ok = ::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            }
        } else {
            ok = ::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        if (ok) {
            e.mode = st.st_mode;
            e.isDir = S_ISDIR(st.st_mode);
            e.size = e.isDir ? 0 : qint64(st.st_size);
            e.mtime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        } else {
            e.isDir = de->d_type == DT_DIR;
        }
        r.entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return r;
}

template <typename F>
static void forEachSubfolder(const QString &folder, F &&f)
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
