/*
 * Opens a path by its exact bytes without blocking, checks that it is a regular file, then hands
 * the descriptor to QFile, which closes it from then on.
 */
#include "core/fs/regularfile.h"

#include "core/fs/pathcodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

bool openRegularFile(const QString &path, QFile &file)
{
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; it is cleared once the type
    // is known, so reads block as usual.
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace core
