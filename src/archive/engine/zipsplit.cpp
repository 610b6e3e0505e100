/*
 * Splits a finished single-file archive into numbered volumes and joins such a set back into one
 * file, copying entry bytes as they are and rewriting only the disk numbers and offsets in the
 * central directory and end record. openArchiveFile admits only regular files; readEnd finds the
 * end record by scanning backwards from the file's end and fills a Directory. splitVolumes lists a
 * set's files from the end record's last-disk number, with the archive's own name always last.
 * splitArchive lays the volumes out in a dry pass, then writes them in a second pass and commits
 * them; joinSplitSet concatenates the volumes into a caller's descriptor and patches the directory
 * there in place.
 */
#include "archive/engine/zipsplit.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"

#include <QList>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace archive {

namespace {

constexpr quint32 kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50,
                  kSplitSig = 0x08074b50, kZip64LocatorSig = 0x07064b50;

// Zip fields are little-endian; these helpers read and write them byte by byte, so unaligned
// pointers into a buffer are fine. put16 keeps only the low 16 bits of v.
quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
void put16(uchar *p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
void put32(uchar *p, quint32 v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The last two characters give way to a two-digit number: "set.zip" and 3 give "set.z03".
QString volumeName(const QString &zipPath, int n)
{
    QString base = zipPath;
    base.chop(2); // "zip" -> "z" + two digits
    return base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// pread may return fewer bytes than asked, so it loops; EINTR is retried, and reaching end of file
// sets EIO so callers passing errno to errnoText get a meaningful text.
bool preadAll(int fd, void *buf, qint64 size, qint64 offset)
{
    auto *p = static_cast<char *>(buf);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size_t(size), offset);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= n;
        offset += n;
    }
    return true;
}

struct Directory
{
    qint64 endOffset = 0; // of the end record
    QByteArray end;       // the end record with its comment
    qint64 cdOffset = 0, cdSize = 0;
    int entries = 0;
    int cdDisk = 0, lastDisk = 0;
    bool zip64 = false; // a Zip64 locator precedes the end record
};

// Finds the end record in the last `size` bytes of fd.
QString readEnd(int fd, qint64 fileSize, Directory &d)
{
    // The fixed end record is 22 bytes and its comment at most 65535, so the record must start
    // within this tail; a file shorter than 22 bytes makes the loop start below 0 and ends in "not
    // a Zip file".
    const qint64 tail = qMin<qint64>(fileSize, 22 + 65535);
    QByteArray buf(tail, Qt::Uninitialized);
    if (!preadAll(fd, buf.data(), tail, fileSize - tail))
        return core::errnoText(errno);
    const auto *b = reinterpret_cast<const uchar *>(buf.constData());
    for (qint64 i = tail - 22; i >= 0; --i) {
        // A signature is accepted only where the record's comment length reaches exactly to the
        // file's end; scanning from the end, the first such match wins, so signature bytes inside
        // an earlier comment or data are passed over.
        if (le32(b + i) == kEndSig && i + 22 + le16(b + i + 20) == tail) {
            d.endOffset = fileSize - tail + i;
            d.end = buf.mid(i);
            const auto *e = reinterpret_cast<const uchar *>(d.end.constData());
            d.lastDisk = le16(e + 4);
            d.cdDisk = le16(e + 6);
            d.entries = le16(e + 10);
            d.cdSize = le32(e + 12);
            d.cdOffset = le32(e + 16);
            uchar locator[20];
            if (d.endOffset >= 20 && preadAll(fd, locator, 20, d.endOffset - 20) &&
                le32(locator) == kZip64LocatorSig) {
                // The locator is the 20 bytes right before the end record; when present, the
                // callers refuse the archive.
                d.zip64 = true;
                // Too many disks for the end record: the locator counts them.
                if (d.lastDisk == 0xffff && le32(locator + 16) > 0)
                    d.lastDisk = int(qMin<quint32>(le32(locator + 16) - 1, 0xffff));
            }
            return {};
        }
    }
    return QStringLiteral("not a Zip file");
}

const char *nodeKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "no regular file";
}

} // namespace

int openArchiveFile(const QString &path, QString *error)
{
    // O_NONBLOCK keeps opening a named pipe from waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; `error` must not be null, and the caller owns
    // and closes the returned descriptor.
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = core::errnoText(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = core::errnoText(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1 is %2, not a Zip file")
                     .arg(core::displayName(core::fileNameOf(path)), QLatin1String(nodeKind(st.st_mode)));
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QStringList splitVolumes(const QString &zipPath)
{
    // A name not ending in "zip", an unreadable file or one without an end record all count as a
    // set of one file.
    if (!zipPath.endsWith(QLatin1String("zip"), Qt::CaseInsensitive))
        return {zipPath};
    QString error;
    const int fd = openArchiveFile(zipPath, &error);
    if (fd < 0)
        return {zipPath};
    struct stat st;
    Directory d;
    const bool read = ::fstat(fd, &st) == 0 && readEnd(fd, st.st_size, d).isEmpty();
    ::close(fd);
    QStringList volumes;
    // lastDisk is zero-based and counts the archive itself: a value of 2 for "set.zip" gives
    // "set.z01", "set.z02", "set.zip".
    for (int n = 1; read && n <= d.lastDisk; ++n)
        volumes << volumeName(zipPath, n);
    volumes << zipPath;
    return volumes;
}

QString splitArchive(const QString &source, const QString &zipPath, qint64 volumeSize)
{
    if (volumeSize < 64 * 1024)
        return QStringLiteral("a volume must hold at least 64 KB");
    const int in = ::open(core::encodePath(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return core::errnoText(errno);
    // Closes the source on every return below.
    std::unique_ptr<int, void (*)(int *)> closer(new int(in), [](int *f) {
        ::close(*f);
        delete f;
    });
    struct stat st;
    if (::fstat(in, &st) != 0)
        return core::errnoText(errno);
    Directory d;
    if (QString e = readEnd(in, st.st_size, d); !e.isEmpty())
        return e;
    // Only a plain archive on one disk is split: Zip64 records, an already split set, or the
    // 0xffffffff offset and 0xffff count markers are refused.
    if (d.zip64 || d.lastDisk != 0 || d.cdOffset == 0xffffffff || d.entries == 0xffff)
        return QStringLiteral("archives with Zip64 records cannot be split here");
    QByteArray cd(d.cdSize, Qt::Uninitialized);
    if (!preadAll(in, cd.data(), d.cdSize, d.cdOffset))
        return core::errnoText(errno);

    // The pieces in file order: local header + data of each entry; no header may be cut.
    struct Piece
    {
        qint64 offset, headerSize, size;
        int cdPos;
    };
    QList<Piece> pieces;
    auto *c = reinterpret_cast<uchar *>(cd.data());
    // Each central record gives its local header's offset at +42; that header's 30 fixed bytes
    // plus its name and extra lengths make headerSize, and cdPos remembers the record for
    // patching. A record needs at least 46 bytes, plus its name, extra and comment lengths.
    for (qint64 pos = 0; pos < d.cdSize;) {
        if (pos + 46 > d.cdSize || le32(c + pos) != kCentralSig)
            return QStringLiteral("the central directory is damaged");
        const qint64 local = le32(c + pos + 42);
        uchar lh[30];
        if (!preadAll(in, lh, 30, local) || le32(lh) != kLocalSig)
            return QStringLiteral("a local header is damaged");
        pieces.append({local, 30 + le16(lh + 26) + le16(lh + 28), 0, int(pos)});
        pos += 46 + le16(c + pos + 28) + le16(c + pos + 30) + le16(c + pos + 32);
    }
    // The directory need not list entries in file order, so pieces are sorted by offset; each runs
    // up to the next piece or the directory's start, so anything after an entry's data travels
    // with that entry.
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece &a, const Piece &b) { return a.offset < b.offset; });
    for (int i = 0; i < pieces.size(); ++i)
        pieces[i].size = (i + 1 < pieces.size() ? pieces[i + 1].offset : d.cdOffset) - pieces[i].offset;

    // Two passes: the first only lays the volumes out (so the last one is known to take the
    // archive's own name), the second writes them.
    const QByteArray cdOriginal = cd;
    std::vector<std::unique_ptr<core::SafeOutputFile>> volumes;
    int count = 0, total = 0;
    qint64 used = 0;
    QString error;
    bool dry = true;
    // Starts the next volume. In the dry pass it only counts; in the real one volume `total` takes
    // the archive's own name, and more than 99 is refused because the number has two digits.
    auto next = [&]() -> bool {
        ++count;
        used = 0;
        if (dry)
            return true;
        if (count > 99) {
            error = QStringLiteral("more than 99 volumes");
            return false;
        }
        auto f =
            std::make_unique<core::SafeOutputFile>(count == total ? zipPath : volumeName(zipPath, count));
        if (!f->open()) {
            error = core::errnoText(f->error());
            return false;
        }
        volumes.push_back(std::move(f));
        return true;
    };
    // Atomic blocks start a new volume when they do not fit in the space left, unless the current
    // volume is still empty; other data fills a volume to exactly volumeSize. With 65536 bytes per
    // volume and 65500 used, a 46-byte header opens the next volume, while 100 data bytes put 36
    // here and 64 there.
    auto write = [&](const char *data, qint64 size, bool atomic) -> bool {
        if (atomic && used + size > volumeSize && used > 0 && !next())
            return false;
        while (size > 0) {
            if (used == volumeSize && !next())
                return false;
            const qint64 n = qMin(size, volumeSize - used);
            if (!dry && !volumes.back()->write(data, n)) {
                error = core::errnoText(volumes.back()->error());
                return false;
            }
            data += n;
            size -= n;
            used += n;
        }
        return true;
    };
    QByteArray buf(1 << 20, Qt::Uninitialized);
    // Each pass restarts from the unpatched directory and takes a fresh pointer into it, because
    // assigning cd may leave c pointing into the old buffer.
    auto pass = [&]() -> bool {
        count = 0;
        cd = cdOriginal;
        c = reinterpret_cast<uchar *>(cd.data());
        if (!next())
            return false;
        uchar sig[4];
        put32(sig, kSplitSig);
        // The set begins with the split signature, which every later offset in the first volume
        // counts.
        if (!write(reinterpret_cast<const char *>(sig), 4, true))
            return false;
        for (const Piece &p : pieces) {
            QByteArray header(p.headerSize, Qt::Uninitialized);
            if (!preadAll(in, header.data(), p.headerSize, p.offset)) {
                error = core::errnoText(errno);
                return false;
            }
            if (!write(header.constData(), header.size(), true))
                return false;
            // Where the header landed: its volume and its offset there.
            put16(c + p.cdPos + 34, quint32(count - 1));
            put32(c + p.cdPos + 42, quint32(used - p.headerSize));
            for (qint64 off = p.offset + p.headerSize; off < p.offset + p.size;) {
                const qint64 n = qMin<qint64>(buf.size(), p.offset + p.size - off);
                // The dry pass skips reading data; only the sizes matter to the layout.
                if (!dry && !preadAll(in, buf.data(), n, off)) {
                    error = core::errnoText(errno);
                    return false;
                }
                if (!write(buf.constData(), n, false))
                    return false;
                off += n;
            }
        }
        // The directory, one record at a time, then the end record.
        int cdDisk = -1, onLast = 0;
        qint64 cdStart = 0;
        for (qint64 pos = 0; pos < d.cdSize;) {
            const qint64 len = 46 + le16(c + pos + 28) + le16(c + pos + 30) + le16(c + pos + 32);
            const int before = count;
            if (!write(cd.constData() + pos, len, true))
                return false;
            if (cdDisk < 0) {
                cdDisk = count - 1;
                cdStart = used - len;
            }
            // onLast counts directory records on the current last volume: a record that opened a
            // new volume resets it to 1.
            onLast = count == before ? onLast + 1 : 1;
            pos += len;
        }
        QByteArray end = d.end;
        // An end record that does not fit opens a new volume holding no directory record, so its
        // entry count for this disk is 0.
        if (used + end.size() > volumeSize) {
            if (!next())
                return false;
            onLast = 0;
        }
        auto *e = reinterpret_cast<uchar *>(end.data());
        put16(e + 4, quint32(count - 1));
        // cdDisk stays -1 only for an empty directory; the directory is then taken to start where
        // the end record goes.
        put16(e + 6, quint32(cdDisk < 0 ? count - 1 : cdDisk));
        put16(e + 8, quint32(onLast));
        put32(e + 16, quint32(cdDisk < 0 ? used : cdStart));
        return write(end.constData(), end.size(), true);
    };
    if (!pass())
        return error;
    // The dry pass's volume count lets the real pass give the last volume the archive's name.
    total = count;
    dry = false;
    if (!pass())
        return error;
    for (auto &v : volumes) {
        if (!v->commit())
            return core::errnoText(v->error());
    }
    // Volumes of an earlier, longer set of that name would be read with this one.
    for (int n = total; n < 100; ++n) {
        // Volume number `total` went out under the archive's own name, so a file with the numbered
        // name from `total` upwards is left over; removal stops at the first one that is not
        // there.
        const QByteArray stale = core::encodePath(volumeName(zipPath, n));
        if (::unlink(stale.constData()) != 0)
            break;
    }
    return {};
}

QString joinSplitSet(const QString &zipPath, int fd)
{
    // fd must be writable and is filled from offset 0 with pwrite; the set is listed from the last
    // volume's end record.
    const QStringList parts = splitVolumes(zipPath);
    QList<qint64> starts; // where each volume begins in the joined archive
    qint64 at = 0;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < parts.size(); ++i) {
        QString error;
        const int in = openArchiveFile(parts[i], &error);
        if (in < 0)
            return QStringLiteral("%1: %2").arg(core::displayName(parts[i]), error);
        qint64 skip = 0;
        // If the first volume does not begin with the split signature it is read from its start.
        if (i == 0) {
            uchar sig[4];
            if (::read(in, sig, 4) == 4 && le32(sig) == kSplitSig)
                skip = 4;
            ::lseek(in, skip, SEEK_SET);
        }
        // starts maps offsets within volume i to the joined file: with a signature starts[0] is
        // -4, so an entry stored at offset 4 of the first volume lands at 0.
        starts.append(at - skip);
        for (;;) {
            const ssize_t n = ::read(in, buf.data(), size_t(buf.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int err = errno;
                ::close(in);
                return core::errnoText(err);
            }
            if (n == 0)
                break;
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = ::pwrite(fd, buf.constData() + off, size_t(n - off), at + off);
                if (w < 0) {
                    const int err = errno;
                    ::close(in);
                    return core::errnoText(err);
                }
                off += w;
            }
            at += n;
        }
        ::close(in);
    }
    Directory d;
    // The end record now lies in the joined file, so endOffset is its position there and it can be
    // rewritten in place.
    if (QString e = readEnd(fd, at, d); !e.isEmpty())
        return e;
    if (d.zip64)
        return QStringLiteral("archives with Zip64 records cannot be split or joined here");
    // The end record's last-disk number must match the number of volumes found, and the
    // directory's disk must be one of them.
    if (d.cdDisk >= starts.size() || d.lastDisk != starts.size() - 1)
        return QStringLiteral("volumes of the split set are missing");
    const qint64 cdOffset = starts[d.cdDisk] + d.cdOffset;
    QByteArray cd(d.cdSize, Qt::Uninitialized);
    if (!preadAll(fd, cd.data(), d.cdSize, cdOffset))
        return core::errnoText(errno);
    auto *c = reinterpret_cast<uchar *>(cd.data());
    int entries = 0;
    // The walk stops at the first short or unsigned record rather than failing; each entry's disk
    // and offset become joined offsets on disk 0.
    for (qint64 pos = 0; pos + 46 <= d.cdSize && le32(c + pos) == kCentralSig;) {
        const int disk = le16(c + pos + 34);
        if (disk >= starts.size())
            return QStringLiteral("volumes of the split set are missing");
        put32(c + pos + 42, quint32(starts[disk] + le32(c + pos + 42)));
        put16(c + pos + 34, 0);
        pos += 46 + le16(c + pos + 28) + le16(c + pos + 30) + le16(c + pos + 32);
        ++entries;
    }
    QByteArray end = d.end;
    auto *e = reinterpret_cast<uchar *>(end.data());
    // The joined archive is one disk: both disk numbers become 0, both entry counts the number of
    // records walked, and the directory's offset its place in the joined file.
    put16(e + 4, 0);
    put16(e + 6, 0);
    put16(e + 8, quint32(entries));
    put16(e + 10, quint32(entries));
    put32(e + 16, quint32(cdOffset));
    if (::pwrite(fd, cd.constData(), size_t(cd.size()), cdOffset) != cd.size() ||
        ::pwrite(fd, end.constData(), size_t(end.size()), d.endOffset) != end.size())
        return core::errnoText(errno);
    return {};
}

} // namespace archive
