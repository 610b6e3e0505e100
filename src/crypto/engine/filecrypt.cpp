#include "crypto/engine/filecrypt.h"

#include "crypto/engine/sha1.h"

#include "core/fs/pathcodec.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crypto {

namespace {

QString systemError(int error)
{
    return qt_error_string(error);
}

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

QByteArray parentBytes(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameBytes(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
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
        struct stat st;
        const QByteArray name = core::encodePath(path);
        // Only regular files: a folder cannot be read, and a pipe would block the run.
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0)
            ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return m_fd >= 0;
    }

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
};

// The destination, written beside its final name and renamed into place when complete.
class OutputFile
{
public:
    ~OutputFile() { discard(); }

    bool create(const QString &destination)
    {
        m_final = core::encodePath(destination);
        struct stat st;
        if (::lstat(m_final.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return false;
            // A file that could not be opened for writing cannot be replaced either.
            if (S_ISREG(st.st_mode) && ::access(m_final.constData(), W_OK) != 0)
                return false;
        }
        const QByteArray folder = parentBytes(absoluteBytes(m_final));
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_temp = folder + "/.quorvane-" +
                     QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
            m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        return m_fd >= 0;
    }

    // False with errno set on failure.
    bool write(const uchar *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    // Closes the file (a deferred write error shows here) and moves it to its name.
    // 0 on success, else the errno of the failing step; `renaming` tells which step.
    int commit(bool &renaming)
    {
        renaming = false;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return errno;
        renaming = true;
        if (::rename(m_temp.constData(), m_final.constData()) != 0)
            return errno;
        m_temp.clear();
        return 0;
    }

    void discard()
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

private:
    QByteArray m_final;
    QByteArray m_temp;
    int m_fd = -1;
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
    // Writing over the file being read would destroy it.
    const QByteArray src = absoluteBytes(core::encodePath(source)),
                     dst = absoluteBytes(core::encodePath(destination));
    if (nameBytes(src) == nameBytes(dst) &&
        SameFolder(core::decodePath(parentBytes(src)), core::decodePath(parentBytes(dst))))
        return unable;

    uchar header[CheckHeaderSize];
    uchar buffer[PieceSize];
    struct Scrub
    {
        uchar *h, *b;
        ~Scrub()
        {
            SecureWipe(h, CheckHeaderSize);
            SecureWipe(b, PieceSize);
        }
    } scrub{header, buffer};

    OutputFile out;
    if (encrypting) {
        if (!out.create(destination))
            return unable;
        FormCheckHeader(m_cipher, passphrase, header);
        if (!out.write(header, CheckHeaderSize))
            return {CryptStatus::IoError, systemError(errno)};
    } else {
        FormCheckHeader(m_cipher, passphrase, header);
        const qint64 got = in.read(buffer, CheckHeaderSize);
        if (got < 0)
            return unable;
        if (got < CheckHeaderSize || std::memcmp(buffer, header, CheckHeaderSize) != 0)
            return {CryptStatus::Mismatch, MismatchMessage(source)};
        if (!out.create(destination))
            return unable;
    }

    for (;;) {
        const qint64 got = in.read(buffer, PieceSize);
        if (got < 0)
            return {CryptStatus::IoError, systemError(errno)};
        if (encrypting)
            m_cipher.EncryptCbc(buffer, buffer, got);
        else
            m_cipher.DecryptCbc(buffer, buffer, got);
        if (!out.write(buffer, got))
            return {CryptStatus::IoError, systemError(errno)};
        if (got < PieceSize)
            break;
    }

    bool renaming = false;
    if (const int error = out.commit(renaming)) {
        out.discard();
        if (renaming)
            return unable;
        return {CryptStatus::IoError, systemError(error)};
    }
    ++FilesDone;
    return {};
}

} // namespace crypto
