#include "crypto/engine/filecrypt.h"

#include "crypto/engine/sha1.h"

#include "core/fs/pathcodec.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace crypto {

namespace {

// The path made absolute from the current folder, as bytes; "." and ".." are left for
// the system to resolve.
QByteArray absoluteBytes(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    char cwd[PATH_MAX];
    const QByteArray here = ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) : QByteArray(".");
    return here.endsWith('/') ? here + path : here + '/' + path;
}

// The source, opened read-only; reads fill the buffer unless the end of the file comes first.
class InputFile
{
public:
    ~InputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString &path)
    {
        // Only regular files: a folder cannot be read, and a pipe would block the run (opening
        // without waiting for a writer, then checking what was opened).
        m_fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        if (::fstat(m_fd, &m_status) != 0 || !S_ISREG(m_status.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }

    // What was opened, whatever name led to it.
    const struct stat &status() const { return m_status; }

    // Bytes read, or -1 with errno set.
    qint64 read(uchar *buffer, qint64 size)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::read(m_fd, buffer + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

private:
    int m_fd = -1;
    struct stat m_status = {};
};

// Wipes the cipher whichever way a routine ends.
struct CipherWiper
{
    BlockCipher &cipher;
    ~CipherWiper()
    {
        if (cipher.Initialized())
            cipher.Wipe();
    }
};

// Bytes read and written at a time by the file routines.
constexpr qint64 IoPieceSize = qint64(PieceSize) * 8;

// Starts the write-back of what was written, a few megabytes at a time, without waiting for it.
// Only a head start: the output is still flushed in full before it is put in place.
class WriteBehind
{
public:
    WriteBehind(int fd, qint64 start) : m_fd(fd), m_from(start), m_end(start) {}
    void wrote(qint64 bytes)
    {
        m_end += bytes;
        if (m_fd < 0 || m_end - m_from < Step)
            return;
        // Unsupported where the file system has no such call: then the flush does it all.
        if (::sync_file_range(m_fd, m_from, m_end - m_from, SYNC_FILE_RANGE_WRITE) != 0)
            m_fd = -1;
        m_from = m_end;
    }

private:
    static constexpr qint64 Step = qint64(8) << 20;
    int m_fd;
    qint64 m_from;
    qint64 m_end;
};

QByteArray canonicalFolder(const QString &path)
{
    const QByteArray bytes = core::encodePath(path);
    char buf[PATH_MAX];
    if (::realpath(bytes.constData(), buf))
        return QByteArray(buf);
    return core::encodePath(QDir::cleanPath(core::decodePath(absoluteBytes(bytes))));
}

} // namespace

void FormCheckHeader(BlockCipher &cipher, QByteArrayView passphrase, uchar header[CheckHeaderSize])
{
    std::memset(header, KeyBlockFill, CheckHeaderSize);
    {
        Sha1 digest;
        digest.Start();
        digest.AddText(passphrase);
        digest.Finish(header); // bytes 0..19
    }
    cipher.SetKey(header, qMin(256, cipher.MaxKeySize()), nullptr);
    cipher.EncryptCbc(header, header, CheckHeaderSize);
    cipher.ResetChain();
}

QString UnableMessage(bool encrypting, const QString &source)
{
    return (encrypting ? QStringLiteral("Unable to encrypt file ")
                       : QStringLiteral("Unable to decrypt file ")) +
           source;
}

QString MismatchMessage(const QString &source)
{
    return UnableMessage(false, source) +
           QStringLiteral("\n\nEither it is not an encrypted file,\nor the decryption key is incorrect");
}

QString SameFileMessage(bool encrypting, const QString &source, const QString &destination)
{
    return UnableMessage(encrypting, source) +
           QStringLiteral("\n\nThe output %1 is the same file as the source (through a link or a "
                          "second name); writing it would destroy the source.")
               .arg(destination);
}

bool SameFolder(const QString &a, const QString &b)
{
    return canonicalFolder(a) == canonicalFolder(b);
}

CryptResult FileCrypt::EncryptOneFile(QByteArrayView passphrase, const QString &source,
                                      const QString &destination)
{
    return run(true, passphrase, source, destination);
}

CryptResult FileCrypt::DecryptOneFile(QByteArrayView passphrase, const QString &source,
                                      const QString &destination)
{
    return run(false, passphrase, source, destination);
}

CryptResult FileCrypt::run(bool encrypting, QByteArrayView passphrase, const QString &source,
                           const QString &destination)
{
    const CryptResult unable{CryptStatus::Failed, UnableMessage(encrypting, source)};
    CipherWiper wiper{m_cipher};

    InputFile in;
    if (!in.open(source))
        return unable;
    // Renaming the output over the file being read would destroy it, whichever names lead
    // to it (a source that is a link into the destination folder, a hard link). A link in
    // the destination that points at the source is only a name: the output replaces the
    // link, and the source stays.
    const QByteArray target = core::encodePath(destination);
    struct stat existing;
    const bool exists = ::lstat(target.constData(), &existing) == 0;
    if (exists && existing.st_dev == in.status().st_dev && existing.st_ino == in.status().st_ino)
        return {CryptStatus::Failed, SameFileMessage(encrypting, source, destination)};
    // A folder cannot be replaced, nor a file that could not be opened for writing.
    if (exists &&
        (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && ::access(target.constData(), W_OK) != 0)))
        return unable;

    uchar header[CheckHeaderSize];
    // Large pieces: an eighth of the system calls of PieceSize ones, and still well within the
    // processor's cache while the cipher runs over them.
    const std::unique_ptr<uchar[]> piece(new uchar[IoPieceSize]);
    uchar *buffer = piece.get();
    struct Scrub
    {
        uchar *h, *b;
        ~Scrub()
        {
            SecureWipe(h, CheckHeaderSize);
            SecureWipe(b, IoPieceSize);
        }
    } scrub{header, buffer};

    if (!encrypting) {
        FormCheckHeader(m_cipher, passphrase, header);
        const qint64 got = in.read(buffer, CheckHeaderSize);
        if (got < 0)
            return unable;
        if (got < CheckHeaderSize || std::memcmp(buffer, header, CheckHeaderSize) != 0)
            return {CryptStatus::Mismatch, MismatchMessage(source)};
    }
    if (exists && m_replaceQuestion) {
        switch (m_replaceQuestion(destination)) {
        case ReplaceAnswer::Replace:
            break;
        case ReplaceAnswer::Skip:
            return {CryptStatus::Skipped, {}};
        case ReplaceAnswer::Cancel:
            return {CryptStatus::Cancelled, {}};
        }
    }

    core::SafeOutputFile out(destination);
    // The output may be read by whoever could read the source, as with cp.
    out.setPermissions(in.status().st_mode);
    if (!out.open())
        return unable;
    if (encrypting) {
        FormCheckHeader(m_cipher, passphrase, header);
        if (!out.write(header, CheckHeaderSize))
            return {CryptStatus::IoError, core::errnoText(out.error())};
    }

    // The disk starts writing each few megabytes as soon as they are out, while the cipher goes
    // on: the flush at the end then waits for the last few only, not for the whole file.
    WriteBehind behind(out.handle(), encrypting ? CheckHeaderSize : 0);
    for (;;) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            return {CryptStatus::Cancelled, {}};
        const qint64 got = in.read(buffer, IoPieceSize);
        if (got < 0)
            return {CryptStatus::IoError, core::errnoText(errno)};
        if (m_bytesDone)
            m_bytesDone->fetch_add(got, std::memory_order_relaxed);
        if (encrypting)
            m_cipher.EncryptCbc(buffer, buffer, got);
        else
            m_cipher.DecryptCbc(buffer, buffer, got);
        if (!out.write(buffer, got))
            return {CryptStatus::IoError, core::errnoText(out.error())};
        behind.wrote(got);
        if (got < IoPieceSize)
            break;
    }

    if (!out.commit()) {
        if (out.failedStep() == core::SafeOutputFile::Step::Rename)
            return unable;
        return {CryptStatus::IoError, core::errnoText(out.error())};
    }
    ++FilesDone;
    return {};
}

CryptJob::CryptJob(bool encrypting, BlockCipher &cipher, QByteArray passphrase, QList<Item> items)
    : m_encrypting(encrypting), m_cipher(cipher), m_passphrase(std::move(passphrase)),
      m_items(std::move(items))
{
}

std::optional<ReplaceAnswer> CryptJob::ask(const CryptQuestion &q)
{
    if (!m_question.hasListener())
        return ReplaceAnswer::Replace;
    return m_question.ask(q);
}

core::Job::State CryptJob::run()
{
    begin();
    m_question.reset();
    if (isCancelled())
        m_question.release();
    m_filesDone = 0;
    m_counters.total = m_items.size();
    qint64 bytes = 0;
    for (const Item &item : std::as_const(m_items)) {
        struct stat st;
        if (::stat(core::encodePath(item.first).constData(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += st.st_size;
    }
    m_counters.bytesTotal = bytes;

    QString error;
    for (const Item &item : std::as_const(m_items)) {
        if (isCancelled())
            break;
        setCurrent(item.first);
        FileCrypt crypt(m_cipher);
        crypt.setCancelFlag(&cancelFlag());
        crypt.setProgress(&m_counters.bytesDone);
        crypt.setReplaceQuestion([this](const QString &destination) {
            const std::optional<ReplaceAnswer> a = ask({CryptQuestion::Replace, destination, {}});
            return a.value_or(ReplaceAnswer::Cancel);
        });
        const CryptResult r = m_encrypting
                                  ? crypt.EncryptOneFile(m_passphrase.view(), item.first, item.second)
                                  : crypt.DecryptOneFile(m_passphrase.view(), item.first, item.second);
        m_filesDone += crypt.FilesDone;
        ++m_counters.done;
        if (m_resultHook)
            m_resultHook(item, r);
        if (r.status == CryptStatus::Cancelled) {
            cancel();
            break;
        }
        if (r.status == CryptStatus::IoError) {
            error = r.message;
            break;
        }
        if (r.status == CryptStatus::Failed || r.status == CryptStatus::Mismatch) {
            addFailure();
            if (m_question.hasListener())
                ask({CryptQuestion::Notice, {}, r.message});
        }
    }
    setCurrent({});
    return finish(error);
}

} // namespace crypto
