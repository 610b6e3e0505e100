#pragma once
// Reading an archive's central directory through libzip: what every entry is, named as
// `unzip` names it. The listing of the preview, the extract dialog and the jobs read it here.
#include "preview/engine/gridtable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct zip;

namespace archive {

struct ZipEntry
{
    qint64 index = 0;     // libzip's index: the directory's order
    QString name;         // decoded (see decodeStoredName), "/" between folders
    QByteArray rawName;   // the stored bytes
    qint64 mtime = 0;     // the DOS date and time read as local time, seconds since the epoch
    bool hasTime = false; // libzip gave a time
    qint64 size = 0;      // uncompressed, 64-bit
    qint64 compressedSize = 0;
    quint32 crc = 0;
    int method = -1;        // ZIP_CM_*, -1 when unknown
    bool isDir = false;     // stored name ends in "/" (or "\" from a DOS host)
    bool isLink = false;    // Unix mode says symbolic link
    bool encrypted = false; // PKWARE or AES
    int opsys = 3;
    quint32 unixMode = 0; // the Unix mode bits when the host kept them, else 0
    quint32 dosAttributes = 0;

    // Made on demand: a local QDateTime per entry costs a time zone lookup each.
    QDateTime modified() const { return hasTime ? QDateTime::fromSecsSinceEpoch(mtime) : QDateTime(); }
};

// Where an entry's bytes lie in the archive (the joined one for a split set).
struct EntrySpan
{
    qint64 header = -1;    // the local header
    qint64 data = -1;      // the data after it; -1 when the local header cannot be read
    qint64 end = -1;       // just past the data
    bool overlaps = false; // shares bytes with another entry or with the directory
    int aesVersion = 0;    // WinZip AES: 1 (AE-1, CRC kept) or 2 (AE-2, no CRC); 0 when none
    int aesStrength = 0;   // 1, 2, 3: AES-128, -192, -256
};

// One archive opened for reading. The descriptor is opened here (the path's bytes, never a
// FIFO or a device, and without waiting), so the name reaches the system only through the
// path codec.
class ZipArchive
{
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Reads the directory. False with errorText() when the file is missing, not a ZIP archive
    // (notAZip()), or damaged.
    bool open(const QString &path);
    bool isOpen() const { return m_zip != nullptr; }
    void close();

    const QList<ZipEntry> &entries() const { return m_entries; }
    // Reads where every entry lies (a local header read per entry, so not for a listing) and
    // marks the entries whose bytes overlap another entry's or the directory: a crafted archive
    // can point many entries at one compressed stream. False with errorText() when the
    // directory does not read as libzip read it.
    bool readSpans();
    // After readSpans(): one per entry, by index.
    const QList<EntrySpan> &spans() const { return m_spans; }
    // Reads `size` bytes at `offset` of the archive's own bytes (the joined ones for a split set).
    bool readRaw(char *data, qint64 size, qint64 offset) const;
    QString path() const { return m_path; }
    bool notAZip() const { return m_notAZip; }
    QString errorText() const { return m_error; }

    struct zip *handle() const { return m_zip; }

private:
    bool readEntries();

    struct zip *m_zip = nullptr;
    int m_rawFd = -1; // the archive's bytes, beside libzip's own descriptor
    QString m_path;
    QList<ZipEntry> m_entries;
    QList<EntrySpan> m_spans;
    bool m_notAZip = false;
    QString m_error;
};

// The entries of an archive, or nothing when it cannot be read (empty, truncated, not a ZIP,
// an entry that cannot be read): the preview then shows nothing.
std::optional<QList<ZipEntry>> readZipListing(const QString &path);

// The preview's listing: six columns (File Name, Date, Orig. Size, Comp. Size, Ratio, Path),
// ratio right-aligned, sorted by name, whole rows selected.
preview::GridTable zipListingTable(const QList<ZipEntry> &entries);

// "ddddd  t": the short date, two spaces, the short time.
QString zipDateText(const QDateTime &when);

} // namespace archive
