#include "archive/engine/ziparchive.h"

#include "archive/engine/zipnames.h"
#include "archive/engine/zipsplit.h"
#include "core/fs/pathcodec.h"
#include "core/text/errnotext.h"
#include "preview/engine/gridorder.h"

#include <QHash>
#include <QLocale>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace archive {

ZipArchive::~ZipArchive()
{
    close();
}

void ZipArchive::close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_entries.clear();
}

bool ZipArchive::open(const QString &path)
{
    close();
    m_path = path;
    m_notAZip = false;
    m_error.clear();
    // A split set is read from one archive joined in an unnamed temporary file.
    if (isSplitSet(path)) {
        const QByteArray tmp = core::encodePath(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
        const int joined = ::open(tmp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (joined < 0) {
            m_error = core::errnoText(errno);
            return false;
        }
        m_error = joinSplitSet(path, joined);
        int err = 0;
        if (m_error.isEmpty() && !(m_zip = zip_fdopen(joined, ZIP_CHECKCONS, &err)))
            m_error = QStringLiteral("the joined split set is damaged");
        if (!m_zip) {
            ::close(joined);
            return false;
        }
        return readEntries();
    }
    // O_NONBLOCK: a FIFO named *.zip must not hang the reader.
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_error = core::errnoText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_notAZip = true;
        m_error = QStringLiteral("The selected file is not a Zip file");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int err = 0;
    // No ZIP_CHECKCONS: it reads every local header, which costs a seek per entry in a listing;
    // the data of each entry is checked (CRC) when it is read.
    m_zip = zip_fdopen(fd, 0, &err);
    if (!m_zip) {
        ::close(fd);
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

bool ZipArchive::readEntries()
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t zs;
        zip_stat_init(&zs);
        const char *raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const char *strict = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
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
        if (!isDosHost(opsys) && (attr >> 16) != 0)
            e.unixMode = attr >> 16;
        e.dosAttributes = attr & 0xff;
        e.isLink = !e.isDir && S_ISLNK(e.unixMode);
        if (e.unixMode && S_ISDIR(e.unixMode))
            e.isDir = true;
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
    if (!zip.open(path))
        return std::nullopt;
    return zip.entries();
}

QString zipDateText(const QDateTime &when)
{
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
