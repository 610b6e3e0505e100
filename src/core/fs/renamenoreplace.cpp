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
    return renameNoReplaceAt(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), start);
}

int renameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to, RenameStage start)
{
    if (start == RenameStage::Atomic) {
        if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
            return 0;
        const int e = errno;
        if (!noFlag(e))
            return e;
        start = RenameStage::LinkThenUnlink;
    }
    if (start == RenameStage::LinkThenUnlink) {
        if (::linkat(fromDir, from, toDir, to, 0) == 0) {
            if (::unlinkat(fromDir, from, 0) == 0)
                return 0;
            // Both names would stay: take the new one back, as a failed rename leaves things.
            const int e = errno;
            ::unlinkat(toDir, to, 0);
            return e;
        }
        const int e = errno;
        if (!noHardLink(e))
            return e;
    }
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

} // namespace core
