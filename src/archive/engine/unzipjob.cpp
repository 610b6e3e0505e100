#include "archive/engine/unzipjob.h"

#include "archive/engine/zipnames.h"
#include "core/fs/partialname.h"
#include "core/fs/pathcodec.h"
#include "core/fs/renamenoreplace.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"

#include <QSet>

#include <algorithm>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace archive {

namespace {

constexpr qint64 kChunk = 256 * 1024;

// Entries up to this size are read whole and inflated by libdeflate, several times faster than
// libzip's streaming zlib; larger ones, and encrypted ones, stream through libzip.
constexpr qint64 kWholeLimit = qint64(64) << 20;

enum class WholeRead { NotTried, Done, Failed };

// Reads a plain stored or deflated entry whole, checking its size and CRC as libzip would.
// `archive`, when given, reads the entry's bytes where its span says they are (one pread),
// instead of libzip's seeks and buffered reads; libzip takes over whatever that cannot read.
WholeRead readWhole(zip_t *z, const ZipEntry &e, QByteArray &raw, QByteArray &out, QString *error,
                    const ZipArchive *archive = nullptr)
{
    if (e.encrypted || (e.method != ZIP_CM_STORE && e.method != ZIP_CM_DEFLATE) || e.size > kWholeLimit ||
        e.compressedSize > kWholeLimit)
        return WholeRead::NotTried;
    raw.resize(qsizetype(e.compressedSize));
    qint64 have = 0;
    const EntrySpan span = archive ? archive->spans().value(e.index) : EntrySpan();
    if (span.data >= 0 && !span.overlaps && span.end - span.data == e.compressedSize &&
        archive->readRaw(raw.data(), e.compressedSize, span.data)) {
        have = e.compressedSize;
    } else {
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(e.index), ZIP_FL_COMPRESSED);
        if (!f)
            return WholeRead::NotTried; // the streaming path says why
        zip_int64_t n = 0;
        while (have < e.compressedSize &&
               (n = zip_fread(f, raw.data() + have, zip_uint64_t(e.compressedSize - have))) > 0)
            have += n;
        if (n < 0)
            *error = QString::fromUtf8(zip_file_strerror(f));
        zip_fclose(f);
        if (n < 0)
            return WholeRead::Failed;
    }
    if (have != e.compressedSize) {
        *error = QStringLiteral("Premature end of file");
        return WholeRead::Failed;
    }
    if (e.method == ZIP_CM_STORE) {
        if (e.size != e.compressedSize) {
            *error = QStringLiteral("Zip archive inconsistent");
            return WholeRead::Failed;
        }
        out = std::move(raw);
    } else {
        out.resize(qsizetype(e.size));
        libdeflate_decompressor *d = libdeflate_alloc_decompressor();
        // Without an actual-size pointer libdeflate insists on exactly the stated size.
        const libdeflate_result r = d ? libdeflate_deflate_decompress(d, raw.constData(), size_t(have),
                                                                      out.data(), size_t(e.size), nullptr)
                                      : LIBDEFLATE_BAD_DATA;
        libdeflate_free_decompressor(d);
        if (r != LIBDEFLATE_SUCCESS) {
            *error = QStringLiteral("Compressed data invalid");
            return WholeRead::Failed;
        }
    }
    if (libdeflate_crc32(0, out.constData(), size_t(out.size())) != e.crc) {
        *error = QStringLiteral("CRC error");
        return WholeRead::Failed;
    }
    return WholeRead::Done;
}
// An entry whose bytes are another's (or the directory's) is never read: a few kilobytes of such
// entries can stand for gigabytes of output.
QString overlapText()
{
    return QStringLiteral("its data overlaps another entry or the archive's directory (a zip bomb?)");
}

// The 2-second resolution of the DOS time stored in every entry.
constexpr qint64 kTimeTolerance = 2;
// A link's target is a path: nothing longer is a link.
constexpr qint64 kMaxLinkTarget = 4096;

QByteArrayList pathComponents(const QString &name)
{
    QByteArrayList parts;
    for (const QString &p : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p != QLatin1String("."))
            parts.append(core::encodePath(p));
    }
    return parts;
}

// Writes all of `size` bytes, retrying short writes; errno on failure.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

// A file or link written under a temporary name, renamed into place at the end.
struct UnzipJob::Pending
{
    QByteArrayList folder; // components below the destination
    QByteArray partial;
    QByteArray leaf;
    bool replace = false;
    QString name; // for messages
};

// The folders below the destination, opened one component at a time relative to the one
// above without following links; the last one opened stays open for the next entry.
class UnzipJob::Folders
{
public:
    explicit Folders(int root) : m_root(root) {}
    ~Folders() { closeCached(); }

    // The descriptor of the folder (owned here, valid until the next call), or -1 with *error.
    int open(const QByteArrayList &components, bool create, int *error)
    {
        const QByteArray key = components.join('/');
        if (m_fd >= 0 && key == m_key)
            return m_fd;
        closeCached();
        int fd = ::dup(m_root);
        for (const QByteArray &c : components) {
            int next = ::openat(fd, c.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && create) {
                if (::mkdirat(fd, c.constData(), 0777) != 0 && errno != EEXIST) {
                    *error = errno;
                    ::close(fd);
                    return -1;
                }
                next = ::openat(fd, c.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0) {
                *error = errno;
                ::close(fd);
                return -1;
            }
            ::close(fd);
            fd = next;
        }
        m_fd = fd;
        m_key = key;
        return fd;
    }

private:
    void closeCached()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_root;
    int m_fd = -1;
    QByteArray m_key;
};

UnzipJob::UnzipJob(QString archive, QString destination, ExtrOptions options,
                   std::optional<QList<qint64>> indices)
    : m_archivePath(std::move(archive)), m_destination(std::move(destination)), m_options(options),
      m_indices(std::move(indices)), m_zip(std::make_shared<ZipArchive>())
{
}

void UnzipJob::useArchive(std::shared_ptr<ZipArchive> opened)
{
    if (opened)
        m_zip = std::move(opened);
}

void UnzipJob::setPassword(const QByteArray &password)
{
    m_password = password;
}

void UnzipJob::cancelled()
{
    m_passwordQuestion.release();
    m_conflictQuestion.release();
    m_errorQuestion.release();
}

bool UnzipJob::answerPassword(const QByteArray &password)
{
    {
        std::lock_guard lock(m_lock);
        m_offered = password;
    }
    return m_passwordQuestion.answer(true);
}

QStringList UnzipJob::messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

void UnzipJob::addMessage(const QString &text)
{
    std::lock_guard lock(m_lock);
    m_messages.append(text);
}

bool UnzipJob::readEntry(const ZipEntry &entry, const std::function<bool(const char *, qint64)> &sink,
                         const std::function<bool()> &restart, QString *error)
{
    zip_t *z = m_zip->handle();
    {
        QByteArray raw, whole;
        switch (readWhole(z, entry, raw, whole, error, m_zip.get())) {
        case WholeRead::Done:
            if (isCancelled()) {
                error->clear();
                return false;
            }
            m_counters.bytesDone.fetch_add(whole.size(), std::memory_order_relaxed);
            if (!sink(whole.constData(), whole.size())) {
                error->clear();
                return false;
            }
            return true;
        case WholeRead::Failed:
            return false;
        case WholeRead::NotTried:
            break;
        }
    }
    for (;;) {
        zip_file_t *f = nullptr;
        for (;;) {
            if (!entry.encrypted) {
                f = zip_fopen_index(z, zip_uint64_t(entry.index), 0);
            } else {
                if (m_skipEncrypted) {
                    *error = QStringLiteral("no password was given");
                    return false;
                }
                if (!m_password) {
                    const auto answer = m_passwordQuestion.ask({m_archivePath, entry.name, m_passwordWrong});
                    if (!answer) {
                        cancel();
                        error->clear();
                        return false;
                    }
                    QByteArray offered;
                    {
                        std::lock_guard lock(m_lock);
                        offered = std::exchange(m_offered, {});
                    }
                    if (offered.isEmpty()) {
                        m_skipEncrypted = true;
                        *error = QStringLiteral("no password was given");
                        return false;
                    }
                    m_password = offered;
                    m_passwordAsked = true;
                    m_passwordConfirmed = false;
                }
                f = zip_fopen_index_encrypted(z, zip_uint64_t(entry.index), 0, m_password->constData());
                if (!f && zip_error_code_zip(zip_get_error(z)) == ZIP_ER_WRONGPASSWD) {
                    zip_error_clear(z);
                    m_password.reset();
                    m_passwordWrong = true;
                    continue;
                }
            }
            break;
        }
        if (!f) {
            *error = QString::fromUtf8(zip_strerror(z));
            zip_error_clear(z);
            return false;
        }
        QByteArray buffer(kChunk, Qt::Uninitialized);
        bool ok = true;
        bool garbled = false; // the data did not decrypt to what the entry holds
        qint64 streamed = 0;
        for (;;) {
            if (isCancelled()) {
                error->clear();
                ok = false;
                break;
            }
            const zip_int64_t n = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()));
            const EntrySpan span = m_zip->spans().value(entry.index);
            if (n < 0 && span.aesVersion != 0) {
                // libzip compares AE-2 data with the CRC field, which AE-2 leaves 0, and reports a
                // failed authentication code as a CRC error too: the stored bytes tell which.
                const int code = zip_error_code_zip(zip_file_get_error(f));
                const AesCheck check = aesCheck(entry);
                if (check == AesCheck::Authentic && code == ZIP_ER_CRC && span.aesVersion == 2)
                    break;
                if (check != AesCheck::WrongPassword) {
                    if (check == AesCheck::Cancelled)
                        error->clear();
                    else if (check == AesCheck::Damaged)
                        *error =
                            QStringLiteral("the data is damaged (its authentication code does not match)");
                    else
                        *error = QString::fromUtf8(zip_file_strerror(f));
                    ok = false;
                    break;
                }
            }
            if (n < 0) {
                const int code = zip_error_code_zip(zip_file_get_error(f));
                *error = QString::fromUtf8(zip_file_strerror(f));
                garbled = entry.encrypted &&
                          (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA);
                if (garbled)
                    *error += QStringLiteral(" (or the password is wrong)");
                ok = false;
                break;
            }
            if (n == 0)
                break;
            m_counters.bytesDone.fetch_add(n, std::memory_order_relaxed);
            streamed += n;
            if (!sink(buffer.constData(), n)) {
                error->clear();
                ok = false;
                break;
            }
        }
        zip_fclose(f);
        // The traditional encryption checks a password against one byte: a wrong password typed
        // in passes once in 256 tries and only the data shows it. Until a password has read an
        // entry whole it is asked again, unless the same one comes back (then the entry is bad).
        if (garbled && m_passwordAsked && !m_passwordConfirmed && *m_password != m_garbledWith && restart &&
            restart()) {
            m_counters.bytesDone.fetch_sub(streamed, std::memory_order_relaxed);
            m_garbledWith = *m_password;
            m_password.reset();
            m_passwordWrong = true;
            error->clear();
            continue;
        }
        if (ok && entry.encrypted) {
            m_passwordWrong = false;
            m_passwordConfirmed = true;
        }
        return ok;
    }
}

AesCheck UnzipJob::aesCheck(const ZipEntry &entry)
{
    const EntrySpan span = m_zip->spans().value(entry.index);
    if (span.data < 0 || !m_password)
        return AesCheck::Damaged;
    return checkAesEntry([this](char *d, qint64 n, qint64 at) { return m_zip->readRaw(d, n, at); }, span.data,
                         span.end - span.data, span.aesStrength, *m_password, &cancelFlag());
}

bool UnzipJob::testAll(const QList<ZipEntry> &entries)
{
    // The test before extracting keeps its findings to itself, except this one: it is why
    // nothing is extracted.
    for (const ZipEntry &e : entries) {
        if (!m_options.test && m_zip->spans().value(e.index).overlaps)
            addMessage(QStringLiteral("%1: %2").arg(core::displayName(e.name), overlapText()));
    }
    // Without encrypted entries (no question to ask) the second half of the data is tested on
    // another thread with a reader of its own, so both cores check CRCs.
    const bool parallel = entries.size() > 16 && std::none_of(entries.begin(), entries.end(),
                                                              [](const ZipEntry &e) { return e.encrypted; });
    qsizetype split = entries.size();
    if (parallel) {
        qint64 total = 0, half = 0;
        for (const ZipEntry &e : entries)
            total += e.compressedSize;
        for (split = 0; split < entries.size() && half < total / 2; ++split)
            half += entries[split].compressedSize;
    }
    struct Outcome
    {
        qint64 good = 0;
        QStringList errors;
    };
    Outcome second;
    std::thread worker;
    if (split < entries.size()) {
        worker = std::thread([&] {
            ZipArchive reader;
            const bool opened = reader.open(m_archivePath);
            QByteArray buffer(kChunk, Qt::Uninitialized);
            QByteArray raw, whole;
            for (qsizetype i = split; i < entries.size() && !isCancelled(); ++i) {
                const ZipEntry &e = entries[i];
                QString error = opened ? QString() : reader.errorText();
                const bool overlaps = m_zip->spans().value(e.index).overlaps;
                if (overlaps)
                    error = overlapText();
                bool ok = e.isDir && !overlaps;
                const WholeRead quick = ok || overlaps || !opened
                                            ? WholeRead::NotTried
                                            : readWhole(reader.handle(), e, raw, whole, &error, m_zip.get());
                if (quick != WholeRead::NotTried) {
                    ok = quick == WholeRead::Done;
                    if (ok)
                        m_counters.bytesDone.fetch_add(e.size, std::memory_order_relaxed);
                } else if (!ok && !overlaps && opened) {
                    if (zip_file_t *f = zip_fopen_index(reader.handle(), zip_uint64_t(e.index), 0)) {
                        zip_int64_t n;
                        while ((n = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()))) > 0 &&
                               !isCancelled())
                            m_counters.bytesDone.fetch_add(n, std::memory_order_relaxed);
                        ok = n == 0;
                        if (n < 0)
                            error = QString::fromUtf8(zip_file_strerror(f));
                        zip_fclose(f);
                    } else {
                        error = QString::fromUtf8(zip_strerror(reader.handle()));
                    }
                }
                if (ok)
                    ++second.good;
                else
                    second.errors << QStringLiteral("%1: %2").arg(core::displayName(e.name), error);
                m_counters.done.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    qint64 good = 0;
    for (qsizetype i = 0; i < split; ++i) {
        const ZipEntry &e = entries[i];
        if (isCancelled())
            break;
        setCurrent(e.name);
        if (m_progress)
            m_progress(e.name);
        QString error;
        const bool overlaps = m_zip->spans().value(e.index).overlaps;
        if (overlaps)
            error = overlapText();
        const bool ok = !overlaps && (e.isDir || readEntry(
                                                     e, [](const char *, qint64) { return true; },
                                                     [] { return true; }, &error));
        if (isCancelled())
            break;
        if (ok) {
            ++good;
        } else {
            addFailure();
            if (m_options.test)
                addMessage(QStringLiteral("%1: %2").arg(core::displayName(e.name), error));
        }
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
    }
    if (worker.joinable())
        worker.join();
    if (isCancelled())
        return false;
    addFailure(second.errors.size());
    if (m_options.test) {
        for (const QString &m : second.errors)
            addMessage(m);
    }
    m_processed = good + second.good;
    return m_processed == entries.size();
}

// "name (2).ext", "name (3).ext"...: the first name free on disk and among the pending ones.
static QByteArray freeNameIn(int dirFd, const QByteArray &leaf,
                             const std::function<bool(const QByteArray &)> &pendingHas)
{
    const qsizetype dot = leaf.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? leaf.left(dot) : leaf;
    const QByteArray ext = dot > 0 ? leaf.mid(dot) : QByteArray();
    for (int n = 2;; ++n) {
        const QByteArray candidate = stem + " (" + QByteArray::number(n) + ")" + ext;
        struct stat st;
        if (::fstatat(dirFd, candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
            !pendingHas(candidate))
            return candidate;
    }
}

QByteArray UnzipJob::freeName(int dirFd, const QByteArray &leaf, const QByteArrayList &folder,
                              const QList<Pending> &pending) const
{
    return freeNameIn(dirFd, leaf, [&](const QByteArray &name) {
        return m_pendingNames.contains(folder.join('/') + '/' + name);
    });
}

bool UnzipJob::extractOne(const ZipEntry &e, Folders &folders, QList<Pending> &pending)
{
    const QString shown = core::displayName(e.name);
    // Counted and named for the end; asked about as the file operations ask, so that a folder
    // that refuses every file is one question (Skip for all, or Cancel), not one per entry.
    auto refuse = [&](const QString &why) {
        const QString message =
            QStringLiteral("Cannot extract %1: %2. Nothing was written for it.").arg(shown, why);
        addFailure();
        addMessage(message);
        if (m_skipAllErrors || !m_errorQuestion.hasListener())
            return true;
        fileops::FileQuestion q;
        q.kind = fileops::FileQuestion::Error;
        q.source = e.name;
        q.message = message;
        const auto answer = m_errorQuestion.ask(q);
        if (!answer || answer->choice == fileops::FileAnswer::Cancel) {
            cancel();
            return false;
        }
        m_skipAllErrors = answer->forAll;
        return true;
    };
    if (m_zip->spans().value(e.index).overlaps)
        return refuse(overlapText());
    QString name = e.name;
    if (!m_options.dirNames) {
        if (e.isDir) {
            ++m_processed;
            return true;
        }
        name = namePart(name);
    }
    const QString reason = unsafeNameReason(name);
    if (!reason.isEmpty())
        return refuse(reason);
    QByteArrayList parts = pathComponents(name);
    if (parts.isEmpty())
        return refuse(QStringLiteral("its name is empty"));

    int err = 0;
    if (e.isDir) {
        const bool existed = folders.open(parts, false, &err) >= 0;
        if (folders.open(parts, true, &err) < 0)
            return refuse(err == ELOOP || err == ENOTDIR
                              ? QStringLiteral("a link or a file stands on its path")
                              : core::errnoText(err));
        // Its time (and, for a folder made here, its permissions) once the files are in it.
        m_folderEntries.append({parts, e.hasTime ? std::optional<qint64>(e.mtime) : std::nullopt,
                                existed ? 0 : mode_t(e.unixMode & 0777)});
        ++m_processed;
        return true;
    }
    QByteArray leaf = parts.takeLast();
    const int dirFd = folders.open(parts, true, &err);
    if (dirFd < 0)
        return refuse(err == ELOOP || err == ENOTDIR ? QStringLiteral("a link or a file stands on its path")
                                                     : core::errnoText(err));
    const QByteArray key = parts.join('/') + '/' + leaf;
    if (m_pendingNames.contains(key))
        return refuse(QStringLiteral("the archive holds another entry of that name"));

    // An existing item of that name.
    bool replace = false;
    struct stat st;
    if (::fstatat(dirFd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            return refuse(QStringLiteral("a folder of that name exists"));
        if (m_options.update) {
            if (!e.hasTime || e.mtime <= st.st_mtim.tv_sec + kTimeTolerance) {
                ++m_processed; // the file on disk is as new: kept, as asked
                return true;
            }
            replace = true;
        } else if (m_options.overWrite || m_replaceAll) {
            replace = true;
        } else if (m_skipAll) {
            ++m_processed;
            return true;
        } else {
            fileops::FileQuestion q;
            q.kind = fileops::FileQuestion::Conflict;
            q.source = e.name;
            q.target =
                m_destination + QLatin1Char('/') + core::decodePath(key.mid(key.startsWith('/') ? 1 : 0));
            q.message = QStringLiteral("%1 already exists. Replace it with the file from the archive?")
                            .arg(core::displayName(q.target));
            q.sourceSize = e.size;
            q.targetSize = st.st_size;
            q.sourceMTime = e.mtime * 1000;
            q.targetMTime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            const auto answer = m_conflictQuestion.ask(q);
            if (!answer || answer->choice == fileops::FileAnswer::Cancel) {
                cancel();
                return false;
            }
            if (answer->choice == fileops::FileAnswer::Skip) {
                m_skipAll = answer->forAll;
                ++m_processed;
                return true;
            }
            if (answer->choice == fileops::FileAnswer::KeepBoth) {
                leaf = freeName(dirFd, leaf, parts, pending);
            } else {
                m_replaceAll = answer->forAll;
                replace = true;
            }
        }
    }

    Pending p{parts, {}, leaf, replace, shown};
    QString error;
    if (e.isLink) {
        if (e.size > kMaxLinkTarget)
            return refuse(QStringLiteral("its link target is too long"));
        QByteArray target;
        if (!readEntry(
                e,
                [&](const char *d, qint64 n) {
                    target.append(d, n);
                    return target.size() <= kMaxLinkTarget;
                },
                [&] {
                    target.clear();
                    return true;
                },
                &error))
            return isCancelled()
                       ? false
                       : refuse(error.isEmpty() ? QStringLiteral("its link target is too long") : error);
        if (!linkStaysInside(folderPart(name), target))
            return refuse(QStringLiteral("its link points outside the destination folder"));
        const int rc = core::createPartial(leaf, &p.partial, [&](const char *n) {
            return ::symlinkat(target.constData(), dirFd, n) == 0 ? 0 : errno;
        });
        if (rc != 0)
            return refuse(core::errnoText(rc));
        pending.append(p);
        m_pendingNames.insert(p.folder.join('/') + '/' + p.leaf);
        ++m_processed;
        return true;
    }

    const int fd = core::openPartialFile(dirFd, leaf, 0600, &p.partial);
    if (fd < 0)
        return refuse(core::errnoText(errno));
    int writeError = 0;
    const bool ok = readEntry(
        e,
        [&](const char *d, qint64 n) {
            writeError = writeAll(fd, d, n);
            return writeError == 0;
        },
        [fd] { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }, &error);
    if (ok) {
        mode_t mode = 0666 & ~m_umask;
        if (e.unixMode)
            mode = e.unixMode & 0777; // never set-user-ID, set-group-ID or sticky
        else if (e.dosAttributes & 0x01)
            mode &= ~mode_t(0222);
        ::fchmod(fd, mode);
        if (e.hasTime) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(e.mtime), 0}};
            ::futimens(fd, times);
        }
    }
    ::close(fd);
    if (!ok) {
        ::unlinkat(dirFd, p.partial.constData(), 0);
        if (writeError != 0) {
            // A full disk or a failing device ends the job: the next entries would fail alike.
            m_fatal = QStringLiteral("Cannot write %1: %2").arg(shown, core::errnoText(writeError));
            return false;
        }
        if (isCancelled())
            return false;
        return refuse(error);
    }
    pending.append(p);
    m_pendingNames.insert(p.folder.join('/') + '/' + p.leaf);
    ++m_processed;
    return true;
}

void UnzipJob::restoreFolders(int destFd)
{
    // Writing the files changed their folders' times: the stored ones go back last. A mode
    // never sets set-user-ID, set-group-ID or sticky, and only folders this job made get one.
    Folders folders(destFd);
    for (const FolderEntry &f : std::as_const(m_folderEntries)) {
        int err = 0;
        const int fd = folders.open(f.folder, false, &err);
        if (fd < 0)
            continue;
        if (f.mtime) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(*f.mtime), 0}};
            ::futimens(fd, times);
        }
        if (f.mode)
            ::fchmod(fd, f.mode);
    }
}

bool UnzipJob::placeAll(int destFd, QList<Pending> &pending)
{
    // One flush for the whole job: the data first, then the names.
    ::syncfs(destFd);
    Folders folders(destFd);
    for (Pending &p : pending) {
        int err = 0;
        const int dirFd = folders.open(p.folder, false, &err);
        if (dirFd < 0) {
            addFailure();
            addMessage(QStringLiteral("Cannot extract %1: %2").arg(p.name, core::errnoText(err)));
            continue;
        }
        const int rc =
            p.replace ? (::renameat(dirFd, p.partial.constData(), dirFd, p.leaf.constData()) == 0 ? 0 : errno)
                      : core::renameNoReplaceAt(dirFd, p.partial.constData(), dirFd, p.leaf.constData());
        if (rc != 0) {
            ::unlinkat(dirFd, p.partial.constData(), 0);
            addFailure();
            --m_processed;
            addMessage(QStringLiteral("Cannot extract %1: %2")
                           .arg(p.name, rc == EEXIST
                                            ? QStringLiteral("an item of that name appeared meanwhile")
                                            : core::errnoText(rc)));
        }
        p.partial.clear();
    }
    ::syncfs(destFd);
    return true;
}

void UnzipJob::run()
{
    begin();
    m_processed = 0;
    m_integrityFailed = false;
    m_pendingNames.clear();
    m_umask = core::currentUmask();
    // An archive the caller has open already is taken as it is: a split set is joined once.
    const bool ready = m_zip->isOpen() && m_zip->path() == m_archivePath;
    if (!ready && !m_zip->open(m_archivePath)) {
        finish(m_zip->errorText());
        return;
    }
    if (m_zip->spans().size() != m_zip->entries().size() && !m_zip->readSpans()) {
        finish(m_zip->errorText());
        return;
    }
    QList<ZipEntry> chosen;
    const QList<ZipEntry> &all = m_zip->entries();
    m_entryCount = all.size();
    if (m_indices) {
        for (qint64 i : *m_indices) {
            if (i >= 0 && i < all.size())
                chosen.append(all[i]);
        }
    } else {
        chosen = all;
    }
    qint64 bytes = 0;
    for (const ZipEntry &e : chosen)
        bytes += e.size;
    const bool testFirst = !m_indices || m_options.test;
    m_counters.total = chosen.size() * ((testFirst && !m_options.test) ? 2 : 1);
    m_counters.bytesTotal = bytes * ((testFirst && !m_options.test) ? 2 : 1);

    if (testFirst) {
        const bool good = testAll(chosen);
        if (isCancelled()) {
            finish();
            return;
        }
        if (m_options.test) {
            finish();
            return;
        }
        if (!good) {
            m_integrityFailed = true;
            m_processed = 0;
            finish(integrityMessage());
            return;
        }
        m_processed = 0;
    }

    const int destFd =
        ::open(core::encodePath(m_destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_destination.isEmpty() || destFd < 0) {
        finish(QStringLiteral("Cannot open the destination folder %1: %2")
                   .arg(core::displayName(m_destination),
                        core::errnoText(m_destination.isEmpty() ? ENOENT : errno)));
        return;
    }
    QList<Pending> pending;
    {
        Folders folders(destFd);
        for (const ZipEntry &e : chosen) {
            if (isCancelled() || !m_fatal.isEmpty())
                break;
            setCurrent(e.name);
            if (m_progress)
                m_progress(e.name);
            if (!extractOne(e, folders, pending))
                break;
            m_counters.done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (isCancelled() || !m_fatal.isEmpty()) {
        Folders folders(destFd);
        for (const Pending &p : pending) {
            int err = 0;
            const int dirFd = folders.open(p.folder, false, &err);
            if (dirFd >= 0)
                ::unlinkat(dirFd, p.partial.constData(), 0);
        }
        ::close(destFd);
        m_processed = 0;
        finish(m_fatal);
        return;
    }
    placeAll(destFd, pending);
    restoreFolders(destFd);
    ::close(destFd);
    finish();
}

} // namespace archive
