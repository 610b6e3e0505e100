#include "core/fs/safeoutputfile.h"

#include "core/fs/partialname.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/volumes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

bool syncFolderBytes(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc = ::fsync(fd);
    if (rc != 0 && (errno == EINVAL || errno == EROFS))
        rc = 0; // nothing to flush here
    const int error = errno;
    ::close(fd);
    errno = error;
    return rc == 0;
}

} // namespace

mode_t currentUmask()
{
    // umask() can only be read by setting it, which races with other threads creating files.
    // The kernel shows it in the process status (since Linux 4.7); a QFile would stop at once
    // there, as /proc files report size 0.
    const QByteArray status = readProcFile("/proc/self/status");
    const qsizetype at = status.startsWith("Umask:") ? 0 : status.indexOf("\nUmask:");
    if (at >= 0) {
        const qsizetype from = status.indexOf(':', at) + 1;
        const qsizetype end = status.indexOf('\n', from);
        bool ok = false;
        const uint mask = status.mid(from, end < 0 ? -1 : end - from).trimmed().toUInt(&ok, 8);
        if (ok)
            return mode_t(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool syncFolder(const QString &folder)
{
    return syncFolderBytes(encodePath(folder));
}

SafeOutputFile::SafeOutputFile(const QString &target) : m_target(encodePath(target)) {}

SafeOutputFile::~SafeOutputFile()
{
    abort();
}

QString SafeOutputFile::target() const
{
    return decodePath(m_target);
}

QString SafeOutputFile::temporaryPath() const
{
    return m_temp.isEmpty() ? QString() : decodePath(m_temp);
}

bool SafeOutputFile::fail(Step step, int error)
{
    abort();
    m_failedStep = step;
    m_error = error;
    return false;
}

bool SafeOutputFile::open()
{
    abort();
    m_error = 0;
    m_failedStep = Step::None;
    const QByteArray name = fileNameOf(m_target);
    if (name.isEmpty() || name == "." || name == "..")
        return fail(Step::Create, EISDIR);
    // A partial name beside the target (one volume, so the rename is atomic); 0600 keeps the
    // data private until it is complete.
    const QByteArray folder = folderOf(m_target);
    QByteArray partial;
    const int e = createPartial(name, &partial, [&](const char *candidate) {
        m_fd = ::open((folder + '/' + candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return m_fd >= 0 ? 0 : errno;
    });
    if (e != 0)
        return fail(Step::Create, e);
    m_temp = folder + '/' + partial;
    return true;
}

bool SafeOutputFile::write(const void *data, qint64 size)
{
    if (m_fd < 0)
        return fail(Step::Write, EBADF);
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(Step::Write, errno);
        }
        if (n == 0)
            return fail(Step::Write, EIO);
        p += n;
        size -= n;
    }
    return true;
}

bool SafeOutputFile::commit()
{
    if (m_fd < 0)
        return fail(Step::Write, EBADF);
    // File systems without Unix permissions (FAT) may refuse; their files keep the fixed mode
    // of the mount, as with the copy engine.
    ::fchmod(m_fd, m_mode & ~currentUmask());
    // The data and the size must be on the disk before the name points at them.
    if (::fsync(m_fd) != 0)
        return fail(Step::Sync, errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(Step::Sync, errno); // a deferred write error (NFS)
    if (::rename(m_temp.constData(), m_target.constData()) != 0)
        return fail(Step::Rename, errno);
    m_temp.clear();
    // The file is in place whatever the folder's flush says; there is nothing left to undo.
    syncFolderBytes(folderOf(m_target));
    return true;
}

void SafeOutputFile::abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

} // namespace core
