#pragma once
// Change file date/time: one local date and time, packed to the 2-second resolution of a DOS
// file date (years 1980 to 2099), set as the modification time of every file of a list.
#include "core/job/job.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <sys/types.h>

namespace fileutil {

// The packed date: bits 31-25 year - 1980, 24-21 month, 20-16 day, 15-11 hours, 10-5 minutes,
// 4-0 seconds / 2 (an odd second goes down). 0 for a year outside 1980..2099 or an invalid
// date-time: no file accepts it.
quint32 packFileDate(const QDate &date, const QTime &time);

// The moment (seconds since the epoch) a packed date names as wall time in `zone`, by the
// zone's rules of that date. In a clock change's gap the time is moved on by the gap's length
// (02:30 on a spring-forward night becomes 03:30 summer time); in an overlap the first of the
// two moments is taken (summer time). Empty for 0 or a malformed value.
std::optional<qint64> packedToEpoch(quint32 packed, const QTimeZone &zone = QTimeZone::systemTimeZone());

// Sets the modification time of the file at `path` (decoded losslessly) to `secs`, leaving its
// access time alone. The file is opened for writing without waiting (a pipe, device or folder
// fails at once, as does a read-only file); only a regular file is changed. Returns 0 or an
// errno value.
int setModificationTime(const QString &path, qint64 secs);

// Whether the user `euid` may change a file of `mode` by its permission bits. Root is refused a
// file without any write bit, as every other user is (the system would let root write it);
// other users get true here and meet the system's own check when the file is opened.
bool mayChangeByMode(mode_t mode, uid_t euid);

// "Unable to set date/time for file " + name.
QString setDateFailedText(const QString &name);

// One file of a run: its path and the name the user sees for it.
struct DatedFile
{
    QString path;
    QString name;
};

// Sets one packed date on every file in turn. A file that fails is a failure whose message is
// asked as a notice, read before the next file runs (without a listener it is not asked).
class FileDateJob : public core::Job
{
public:
    FileDateJob(QList<DatedFile> files, quint32 packed, QTimeZone zone = QTimeZone::systemTimeZone())
        : m_files(std::move(files)), m_packed(packed), m_zone(std::move(zone))
    {
    }

    void setNoticeListener(core::JobQuestion<QString, bool>::Listener listener)
    {
        m_notice.setListener(std::move(listener));
    }
    bool acknowledge() { return m_notice.answer(true); }

    State run();
    int changed() const { return m_changed; }

protected:
    void cancelled() override { m_notice.release(); }

private:
    QList<DatedFile> m_files;
    quint32 m_packed;
    QTimeZone m_zone;
    core::JobQuestion<QString, bool> m_notice;
    int m_changed = 0;
};

} // namespace fileutil
