#include "fileops/engine/destroy.h"

#include "core/fs/pathcodec.h"
#include "core/text/errnotext.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace fileops {

namespace {

constexpr size_t kPiece = 1 << 20; // memory stays at one piece, whatever the file's size

// File systems where an overwrite may land in new blocks, or on another machine.
const char *riskyFileSystem(unsigned long type)
{
    switch (type) {
    case 0x9123683EUL:
        return "btrfs";
    case 0x2FC12FC1UL:
        return "zfs";
    case 0xCA451A4EUL:
        return "bcachefs";
    case 0x3434UL:
        return "nilfs2";
    case 0xF2F52010UL:
        return "f2fs";
    case 0x6969UL:
        return "nfs";
    case 0xFF534D42UL:
        return "cifs";
    case 0xFE534D42UL:
        return "smb2";
    case 0x517BUL:
        return "smb";
    case 0x65735546UL:
        return "fuse";
    case 0x01021997UL:
        return "9p";
    case 0x00C36400UL:
        return "ceph";
    case 0x5346414FUL:
        return "afs";
    case 0x01161970UL:
        return "gfs2";
    case 0x7461636FUL:
        return "ocfs2";
    default:
        return nullptr;
    }
}

} // namespace

bool DestroyFile(const QString &path, QString *error, const std::atomic<bool> *cancel, int *passes,
                 std::atomic<qint64> *bytesDone)
{
    if (passes)
        *passes = 0;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray p = core::encodePath(path);
    // O_NONBLOCK: a named pipe among the files must not hang the command.
    const int fd = ::open(p.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(core::errnoText(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e == EWOULDBLOCK ? QStringLiteral("the file is in use") : core::errnoText(e));
    }
    const qint64 length = st.st_size;
    std::vector<unsigned char> piece(size_t(std::min<qint64>(length, qint64(kPiece))));
    for (int pass = 1; pass <= DestroyPasses; ++pass) {
        std::fill(piece.begin(), piece.end(), static_cast<unsigned char>(pass));
        qint64 offset = 0;
        while (offset < length) {
            if (cancel && cancel->load()) {
                ::close(fd);
                return fail(QStringLiteral("cancelled"));
            }
            const size_t n = size_t(std::min<qint64>(length - offset, qint64(piece.size())));
            const ssize_t w = ::pwrite(fd, piece.data(), n, offset);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                const int e = w < 0 ? errno : EIO;
                ::close(fd);
                return fail(core::errnoText(e));
            }
            offset += w;
            if (bytesDone)
                bytesDone->fetch_add(w, std::memory_order_relaxed);
        }
        // Each pass reaches the disk before the next one overwrites it in the cache.
        if (length > 0 && ::fsync(fd) != 0) {
            const int e = errno;
            ::close(fd);
            return fail(core::errnoText(e));
        }
        if (passes)
            *passes = pass;
    }
    if (::close(fd) != 0)
        return fail(core::errnoText(errno));
    if (::unlink(p.constData()) != 0)
        return fail(core::errnoText(errno));
    return true;
}

QString DestroyOverwriteWarning(const QStringList &paths)
{
    QStringList kinds;
    for (const QString &path : paths) {
        struct statfs fs;
        if (::statfs(core::encodePath(path).constData(), &fs) != 0)
            continue;
        if (const char *kind = riskyFileSystem(static_cast<unsigned long>(fs.f_type)))
            if (!kinds.contains(QLatin1String(kind)))
                kinds << QLatin1String(kind);
    }
    if (kinds.isEmpty())
        return {};
    return QStringLiteral(
               "Warning: some of these files are on a file system (%1) that may write the new bytes "
               "to other places on the disk or on another computer, so their old contents may "
               "survive after they are destroyed.")
        .arg(kinds.join(QStringLiteral(", ")));
}

QString DestroyConfirmText(const QStringList &paths)
{
    QString text = QStringLiteral("You have selected ") + QString::number(paths.size()) +
                   QStringLiteral(" files to destroy.") + QLatin1Char('\n') +
                   QStringLiteral("There is NO WAY to recover destroyed files.") + QLatin1Char('\n') +
                   QStringLiteral("Do you want to proceed?");
    const QString warning = DestroyOverwriteWarning(paths);
    if (!warning.isEmpty())
        text += QStringLiteral("\n\n") + warning;
    return text;
}

QString DestroyFailedText(const QString &path)
{
    return QStringLiteral("Unable to delete file ") + path;
}

QString DestroyCancelledText(const QString &path, int passes)
{
    return QStringLiteral("Destroy was cancelled. The file %1 was kept: %2 of %3 passes had overwritten it.")
        .arg(path, QString::number(passes), QString::number(DestroyPasses));
}

core::Job::State DestroyJob::run()
{
    begin();
    m_notice.reset();
    if (isCancelled())
        m_notice.release();
    m_destroyed = 0;
    m_interrupted.clear();
    m_interruptedPasses = 0;
    m_counters.total = m_paths.size();
    qint64 bytes = 0;
    for (const QString &p : std::as_const(m_paths)) {
        struct stat st;
        if (::lstat(core::encodePath(p).constData(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += qint64(st.st_size) * DestroyPasses;
    }
    m_counters.bytesTotal = bytes;
    for (const QString &path : std::as_const(m_paths)) {
        if (isCancelled())
            break;
        setCurrent(path);
        QString error;
        int passes = 0;
        const bool done = DestroyFile(path, &error, &cancelFlag(), &passes, &m_counters.bytesDone);
        ++m_counters.done;
        if (done) {
            ++m_destroyed;
            continue;
        }
        if (isCancelled()) {
            m_interrupted = path;
            m_interruptedPasses = passes;
            break;
        }
        addFailure();
        if (m_notice.hasListener())
            m_notice.ask(DestroyFailedText(path));
    }
    setCurrent({});
    return finish();
}

} // namespace fileops
