#include "core/fs/renamenoreplace.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// The file system does not know the flag (NFS answers EINVAL, old kernels ENOSYS).
bool noFlag(int e)
{
    return e == EINVAL || e == ENOSYS;
}

// Hard links are refused here: folders (EPERM), file systems without links (EPERM,
// EOPNOTSUPP), protected links (EPERM) or a file with too many links (EMLINK). EXDEV is
// no such case: a rename would fail the same way.
bool noHardLink(int e)
{
    return e == EPERM || e == EOPNOTSUPP || e == EMLINK || e == ENOSYS; // ENOTSUP is EOPNOTSUPP here
}

} // namespace

int renameNoReplace(const QByteArray &from, const QByteArray &to, RenameStage start)
{
    if (start == RenameStage::Atomic) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        const int e = errno;
        if (!noFlag(e))
            return e;
        start = RenameStage::LinkThenUnlink;
    }
    if (start == RenameStage::LinkThenUnlink) {
        if (::link(from.constData(), to.constData()) == 0) {
            if (::unlink(from.constData()) == 0)
                return 0;
            // Both names would stay: take the new one back, as a failed rename leaves things.
            const int e = errno;
            ::unlink(to.constData());
            return e;
        }
        const int e = errno;
        if (!noHardLink(e))
            return e;
    }
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace core
