/*
 * Opens a ZIP archive through libzip and turns its central directory into ZipEntry records,
 * keeping a second descriptor for raw byte reads. open either joins a split set into an unnamed
 * temporary file or opens the path itself, then readEntries fills the entry list. readSpans,
 * called later, parses the directory by hand through readRaw to find each entry's byte range, AES
 * fields and overlaps. It refuses a directory whose entry count differs from libzip's. The listing
 * helpers turn entries into the preview's sorted table.
 */
#include "archive/engine/ziparchive.h"

#include "archive/engine/zipnames.h"
#include "archive/engine/zipsplit.h"
#include "core/fs/pathcodec.h"
#include "core/text/errnotext.h"
#include "preview/engine/gridorder.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace archive {

ZipArchive::~ZipArchive()
{
    close();
}

// zip_discard releases libzip's handle without writing changes; the raw descriptor is separate and
// closed here.
void ZipArchive::close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    if (m_rawFd >= 0)
        ::close(m_rawFd);
    m_rawFd = -1;
    m_entries.clear();
    m_spans.clear();
}

bool ZipArchive::open(const QString &path)
{
    // Every open starts from a closed state, so opening again drops the previous archive first.
    close();
    m_path = path;
    m_notAZip = false;
    m_error.clear();
    // A split set is read from one archive joined in an unnamed temporary file.
    if (const QStringList volumes = splitVolumes(path); volumes.size() > 1) {
        const QByteArray tmp = core::encodePath(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
        // O_TMPFILE makes a file with no name in TMPDIR (or /tmp); it is gone once its last
        // descriptor closes.
        const int joined = ::open(tmp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (joined < 0) {
            m_error = core::errnoText(errno);
            return false;
        }
        m_error = joinSplitSet(path, joined);
        int err = 0;
        // The dup becomes the raw descriptor, and libzip keeps `joined` on success; on failure
        // `joined` is closed below.
        if (m_error.isEmpty() && (m_rawFd = ::dup(joined)) < 0)
            m_error = core::errnoText(errno);
        if (m_error.isEmpty() && !(m_zip = zip_fdopen(joined, ZIP_CHECKCONS, &err)))
            m_error = QStringLiteral("the joined split set is damaged");
        // Any of the three failures leaves m_zip null; close() then also drops a raw descriptor
        // already duplicated.
        if (!m_zip) {
            ::close(joined);
            close();
            return false;
        }
        return readEntries();
    }
    const int fd = openArchiveFile(path, &m_error);
    if (fd < 0)
        return false;
    struct stat st;
    // fstat gives the size that is needed below to tell a too-short file from a damaged one.
    if (::fstat(fd, &st) != 0 || (m_rawFd = ::dup(fd)) < 0) {
        m_error = core::errnoText(errno);
        ::close(fd);
        return false;
    }
    int err = 0;
    // No ZIP_CHECKCONS: it reads every local header, which costs a seek per entry in a listing;
    // the data of each entry is checked (CRC) when it is read.
    m_zip = zip_fdopen(fd, 0, &err);
    if (!m_zip) {
        ::close(fd);
        close();
        // An end record is at least 22 bytes, so an inconsistent file under 22 bytes counts as not
        // a Zip file, as does libzip's own not-a-zip error.
        m_notAZip = err == ZIP_ER_NOZIP || (err == ZIP_ER_INCONS && st.st_size < 22);
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        m_error = m_notAZip ? QStringLiteral("The selected file is not a Zip file")
                            : QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    return readEntries();
}

bool ZipArchive::readRaw(char *data, qint64 size, qint64 offset) const
{
    while (size > 0) {
        // pread leaves the file offset alone, which the dup shares with libzip's descriptor, so
        // these reads do not move libzip's position.
        const ssize_t n = ::pread(m_rawFd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before size bytes are read (n == 0) fails like an error.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

namespace {

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint64 le64(const uchar *p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

} // namespace

bool ZipArchive::readSpans()
{
    m_spans.clear();
    const auto damaged = [this] {
        m_error = QStringLiteral("the archive's directory is damaged");
        m_spans.clear();
        return false;
    };
    struct stat st;
    if (m_rawFd < 0 || ::fstat(m_rawFd, &st) != 0)
        return damaged();
    const qint64 size = st.st_size;
    // The end record (and the Zip64 one when the first cannot hold the figures).
    const qint64 tail = qMin<qint64>(size, 22 + 65535);
    QByteArray buf(tail, Qt::Uninitialized);
    if (!readRaw(buf.data(), tail, size - tail))
        return damaged();
    const auto *b = reinterpret_cast<const uchar *>(buf.constData());
    qint64 end = -1;
    // Scanning backward, a signature counts only when its comment length reaches exactly to end of
    // file: in a 100-byte file with no comment, the record at 78 gives 78 + 22 + 0 = 100.
    for (qint64 i = tail - 22; i >= 0 && end < 0; --i) {
        if (le32(b + i) == 0x06054b50 && i + 22 + le16(b + i + 20) == tail)
            end = i;
    }
    if (end < 0)
        return damaged();
    qint64 entries = le16(b + end + 10), cdSize = le32(b + end + 12), cdOffset = le32(b + end + 16);
    qint64 dirStart = size - tail + end; // where the directory's records (and the end records) begin
    // A Zip64 locator sits 20 bytes before the end record; its 8-byte field at +8 gives the Zip64
    // end record's offset, whose counts at 32, 40 and 48 replace the 16- and 32-bit ones.
    if (end >= 20 && le32(b + end - 20) == 0x07064b50) {
        uchar rec[56];
        const qint64 at = qint64(le64(b + end - 20 + 8));
        if (at < 0 || at > size - 56 || !readRaw(reinterpret_cast<char *>(rec), 56, at) ||
            le32(rec) != 0x06064b50)
            return damaged();
        entries = qint64(le64(rec + 32));
        cdSize = qint64(le64(rec + 40));
        cdOffset = qint64(le64(rec + 48));
        dirStart = at;
    }
    // The count must match libzip's entry list, because spans are looked up by the same index.
    if (entries != m_entries.size() || cdOffset < 0 || cdSize < 0 || cdOffset > size ||
        cdSize > size - cdOffset)
        return damaged();
    // Whichever comes first, the directory or the end records, bounds where entry data may end.
    dirStart = qMin(dirStart, cdOffset);
    QByteArray cd(cdSize, Qt::Uninitialized);
    if (!readRaw(cd.data(), cdSize, cdOffset))
        return damaged();
    const auto *c = reinterpret_cast<const uchar *>(cd.constData());
    m_spans.reserve(entries);
    for (qint64 pos = 0, i = 0; i < entries; ++i) {
        // Each directory record is 46 fixed bytes followed by name, extra field and comment; the
        // fields read are the compressed size at 20, the lengths at 28, 30 and 32, and the local
        // header offset at 42.
        if (pos + 46 > cdSize || le32(c + pos) != 0x02014b50)
            return damaged();
        qint64 comp = le32(c + pos + 20), local = le32(c + pos + 42);
        const qint64 nameLen = le16(c + pos + 28), extraLen = le16(c + pos + 30);
        const qint64 next = pos + 46 + nameLen + extraLen + le16(c + pos + 32);
        if (next > cdSize)
            return damaged();
        EntrySpan span;
        // Zip64 figures stand in the extra field for those too large for their place.
        for (qint64 x = pos + 46 + nameLen; x + 4 <= pos + 46 + nameLen + extraLen;) {
            const int id = le16(c + x), len = le16(c + x + 2);
            // The AES extra field holds its version at +4 and its strength at +8; seven bytes of
            // payload cover both.
            if (id == 0x9901 && len >= 7 && x + 4 + 7 <= pos + 46 + nameLen + extraLen) {
                span.aesVersion = le16(c + x + 4);
                span.aesStrength = c[x + 8];
            } else if (id == 0x0001) {
                qint64 at = x + 4;
                const qint64 stop = qMin(x + 4 + len, pos + 46 + nameLen + extraLen);
                // In the Zip64 field each value appears only when its slot is full, in a fixed
                // order: the uncompressed size (slot at 24) first, so it is stepped over when
                // present, then the compressed size, then the local offset.
                if (le32(c + pos + 24) == 0xffffffff)
                    at += 8;
                if (comp == 0xffffffff && at + 8 <= stop) {
                    comp = qint64(le64(c + at));
                    at += 8;
                }
                if (local == 0xffffffff && at + 8 <= stop)
                    local = qint64(le64(c + at));
            }
            // Steps by the length each field claims; the loop condition stops at the end of the
            // extra field.
            x += 4 + len;
        }
        span.header = local;
        uchar lh[30];
        // The local header's 30 fixed bytes hold the name and extra lengths at 26 and 28. These
        // can differ from the directory's, so the data start comes from here.
        if (local >= 0 && local <= size - 30 && readRaw(reinterpret_cast<char *>(lh), 30, local) &&
            le32(lh) == 0x04034b50)
            span.data = local + 30 + le16(lh + 26) + le16(lh + 28);
        // Without a readable local header, the shortest it could be; data said to run past the
        // end of the file ends just beyond it (and so overlaps the directory).
        const qint64 from = span.data >= 0 ? span.data : qBound<qint64>(0, local, size) + 30;
        // Example: local 100 unreadable and comp 50 gives from 130 and end 180. A comp larger than
        // the file is clamped to the file size, and end to size + 1, which lies beyond dirStart.
        span.end = qMin(from + qBound<qint64>(0, comp, size), size + 1);
        m_spans.append(span);
        pos = next;
    }
    // In the order of their start, an entry overlaps when it starts before the furthest end
    // so far; the directory and the end records take part as one more span.
    QList<qint64> order(m_spans.size());
    // Indices are sorted instead of the spans themselves, so m_spans keeps directory order.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](qint64 x, qint64 y) { return m_spans[x].header < m_spans[y].header; });
    qint64 furthest = -1, holder = -1;
    for (const qint64 i : std::as_const(order)) {
        EntrySpan &s = m_spans[i];
        // A header outside the file is marked without joining the sweep, so it never becomes the
        // holder.
        if (s.header < 0 || s.header > size) {
            s.overlaps = true;
            continue;
        }
        // Both the entry that starts inside and the holder of the furthest end so far are marked.
        if (s.header < furthest) {
            s.overlaps = true;
            m_spans[holder].overlaps = true;
        }
        if (s.end > furthest) {
            furthest = s.end;
            holder = i;
        }
        // An end beyond the start of the directory or end records, including the size + 1 of data
        // running past the file, marks the entry.
        if (s.end > dirStart)
            s.overlaps = true;
    }
    return true;
}

bool ZipArchive::readEntries()
{
    // Entries keep libzip's index order, which readSpans relies on when it checks the count.
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t zs;
        zip_stat_init(&zs);
        const char *raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const char *strict = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
        // One name or stat that cannot be read fails the whole listing and closes the archive.
        if (!raw || !strict || zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &zs) != 0) {
            m_error = QString::fromUtf8(zip_strerror(m_zip));
            close();
            return false;
        }
        ZipEntry e;
        e.index = i;
        e.rawName = QByteArray(raw);
        zip_uint8_t opsys = ZIP_OPSYS_DEFAULT;
        zip_uint32_t attr = 0;
        zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attr);
        e.opsys = opsys;
        // A name libzip leaves alone under the strict rule is flagged UTF-8 (or plain ASCII).
        const bool utf8 = qstrcmp(raw, strict) == 0;
        e.name = decodeStoredName(e.rawName, utf8, opsys);
        e.isDir = e.name.endsWith(QLatin1Char('/'));
        // The high 16 bits of the external attributes are the Unix mode, taken only from a non-DOS
        // host; the low byte holds the DOS attributes.
        if (!isDosHost(opsys) && (attr >> 16) != 0)
            e.unixMode = attr >> 16;
        e.dosAttributes = attr & 0xff;
        // With no Unix mode kept, unixMode is 0, so neither S_ISLNK nor S_ISDIR holds and the name
        // alone decides.
        e.isLink = !e.isDir && S_ISLNK(e.unixMode);
        if (e.unixMode && S_ISDIR(e.unixMode))
            e.isDir = true;
        // Each field is taken only when libzip marks it valid; otherwise the ZipEntry default
        // stays.
        if (zs.valid & ZIP_STAT_SIZE)
            e.size = qint64(zs.size);
        if (zs.valid & ZIP_STAT_COMP_SIZE)
            e.compressedSize = qint64(zs.comp_size);
        if (zs.valid & ZIP_STAT_CRC)
            e.crc = zs.crc;
        if (zs.valid & ZIP_STAT_COMP_METHOD)
            e.method = zs.comp_method;
        if (zs.valid & ZIP_STAT_MTIME) {
            e.mtime = qint64(zs.mtime);
            e.hasTime = true;
        }
        if (zs.valid & ZIP_STAT_ENCRYPTION_METHOD)
            e.encrypted = zs.encryption_method != ZIP_EM_NONE;
        m_entries.append(std::move(e));
    }
    return true;
}

std::optional<QList<ZipEntry>> readZipListing(const QString &path)
{
    ZipArchive zip;
    // The archive closes when zip leaves scope; the returned list does not depend on it.
    if (!zip.open(path))
        return std::nullopt;
    return zip.entries();
}

QString zipDateText(const QDateTime &when)
{
    // The default QLocale, so formats follow the user's locale.
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QLocale::ShortFormat);
}

preview::GridTable zipListingTable(const QList<ZipEntry> &entries)
{
    preview::GridTable t;
    t.headers = {QStringLiteral("File Name"),  QStringLiteral("Date"),  QStringLiteral("Orig. Size"),
                 QStringLiteral("Comp. Size"), QStringLiteral("Ratio"), QStringLiteral("Path")};
    t.columnAlignments = {
        Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight | Qt::AlignVCenter,
        Qt::AlignLeft};
    t.rows.reserve(entries.size());
    // Entries of one archive share few times: format each once.
    QHash<qint64, QString> dates;
    for (const ZipEntry &e : entries) {
        // Entries without a time share the lowest qint64 as their key, which is formatted from an
        // invalid QDateTime.
        const qint64 key = e.hasTime ? e.mtime : std::numeric_limits<qint64>::min();
        auto date = dates.constFind(key);
        if (date == dates.constEnd())
            date = dates.insert(key, zipDateText(e.modified()));
        t.rows.append({core::displayName(namePart(e.name)), *date, QString::number(e.size),
                       QString::number(e.compressedSize), ratioText(e.size, e.compressedSize),
                       core::displayName(folderPart(e.name))});
    }
    t.sortColumn = 0;
    t.wholeRowSelection = true;
    preview::sortForShowing(
        t); // here, on the reading thread: 100,000 names sorted in the window would stall it
    return t;
}

} // namespace archive
