#include "fileutil/engine/filedate.h"

#include "core/fs/pathcodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileutil {

quint32 packFileDate(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1980 || date.year() > 2099)
        return 0;
    return quint32(date.year() - 1980) << 25 | quint32(date.month()) << 21 | quint32(date.day()) << 16 |
           quint32(time.hour()) << 11 | quint32(time.minute()) << 5 | quint32(time.second() / 2);
}

std::optional<qint64> packedToEpoch(quint32 packed, const QTimeZone &zone)
{
    const QDate date(int(packed >> 25) + 1980, int(packed >> 21 & 0xF), int(packed >> 16 & 0x1F));
    const QTime time(int(packed >> 11 & 0x1F), int(packed >> 5 & 0x3F), int(packed & 0x1F) * 2);
    if (packed == 0 || !date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // The wall time read as if it were UTC; the zone's offsets around it give the candidates.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    auto offsetAt = [&zone](qint64 secs) {
        return qint64(zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC)));
    };
    const qint64 day = 24 * 3600;
    const qint64 before = offsetAt(wall - day), after = offsetAt(wall + day);
    const qint64 early = wall - before, late = wall - after;
    const bool earlyFits = offsetAt(early) == before, lateFits = offsetAt(late) == after;
    if (earlyFits && lateFits)
        return std::min(early, late); // the overlap (or no change): the first moment
    if (earlyFits)
        return early;
    if (lateFits)
        return late;
    // The gap: read with the offset in force before it, which lands the gap's length later.
    return early;
}

int setModificationTime(const QString &path, qint64 secs)
{
    const QByteArray bytes = core::encodePath(path);
    // Look before opening: opening a device can do something by itself.
    struct stat st;
    if (::stat(bytes.constData(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // O_NONBLOCK: something put in place meanwhile (a pipe without a reader, a file under a
    // lease) fails instead of waiting.
    const int fd = ::open(bytes.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = 0;
    if (::fstat(fd, &st) != 0)
        e = errno;
    else if (!S_ISREG(st.st_mode))
        e = EINVAL;
    else if (!mayChangeByMode(st.st_mode, ::geteuid()))
        e = EACCES;
    else {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(secs), 0}};
        if (::futimens(fd, times) != 0)
            e = errno;
    }
    ::close(fd);
    return e;
}

bool mayChangeByMode(mode_t mode, uid_t euid)
{
    return euid != 0 || (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

QString setDateFailedText(const QString &name)
{
    return QStringLiteral("Unable to set date/time for file ") + name;
}

core::Job::State FileDateJob::run()
{
    begin();
    m_notice.reset();
    if (isCancelled())
        m_notice.release();
    m_changed = 0;
    m_counters.total = m_files.size();
    const std::optional<qint64> secs = packedToEpoch(m_packed, m_zone);
    for (const DatedFile &f : std::as_const(m_files)) {
        if (isCancelled())
            break;
        setCurrent(f.path);
        const int e = secs ? setModificationTime(f.path, *secs) : EINVAL;
        ++m_counters.done;
        if (e == 0) {
            ++m_changed;
            continue;
        }
        addFailure();
        if (m_notice.hasListener())
            m_notice.ask(setDateFailedText(f.name));
    }
    setCurrent({});
    return finish();
}

} // namespace fileutil
