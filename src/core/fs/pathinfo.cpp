/*
 * Reports a path's existence and kind from its exact bytes: lstat for the name itself, then stat
 * only when the name is a link.
 */
#include "core/fs/pathinfo.h"

#include "core/fs/pathcodec.h"

#include <cerrno>
#include <sys/stat.h>

namespace core {

PathInfo pathInfo(const QString &path)
{
    PathInfo info;
    if (path.isEmpty()) {
        info.error = ENOENT;
        return info;
    }
    const QByteArray bytes = encodePath(path);
    struct stat st;
    if (::lstat(bytes.constData(), &st) != 0) {
        info.error = errno;
        return info;
    }
    info.exists = true;
    info.isLink = S_ISLNK(st.st_mode);
    // A link whose target cannot be reached keeps exists and isLink true, isDir and isFile false,
    // and error 0.
    if (info.isLink && ::stat(bytes.constData(), &st) != 0)
        return info; // dangling: neither folder nor file
    info.isDir = S_ISDIR(st.st_mode);
    info.isFile = S_ISREG(st.st_mode);
    return info;
}

} // namespace core
