#pragma once
// Texts of an explorer window's caption and status panels, and the byte total of a listing.
#include "core/job/job.h"

#include <QString>
#include <QStringList>
#include <atomic>

namespace explorer {

// ", 345KB" below 1024 KB, ", 2.50MB" from there on; empty for 0 bytes.
QString SizeText(qint64 bytes);

// prefix ("Total: " or " Selected: ") + count + " item"/" items" + SizeText(bytes).
QString ItemText(const QString &prefix, qint64 count, qint64 bytes);

// The whole free-space panel text, " Disk free space: 512.00 KB" or " ... 1.50 GB " (MB and
// GB end with a space, KB does not).
QString FreeSpaceText(double freeBytes);

// The free-space panel for a folder: empty when the folder has no path (a virtual folder),
// else FreeSpaceText of the free bytes of the volume that holds it (0 when the query fails).
QString DiskFreeSpaceText(const QString &folder);

// Window caption: the path (or the node text of a virtual folder), the include filter in
// parentheses when it is not blank, then the exclude masks as " (Excluded: a; b)".
QString CaptionText(const QString &path, const QString &nodeText, const QString &includeFilter,
                    const QStringList &excludeMasks);

// Sum of the sizes of the regular files (not folders) directly in `folder` that the list's
// include filter keeps (ListFilter's rule; exclude masks do not apply). Hidden (dot) files
// count unless `hideDotFiles`, as in the list; a link counts with the size of the file it
// points to. 0 for an empty folder path or a folder that cannot be read. `cancel`, when set,
// ends the read early (the total is then partial).
qint64 ListingTotalBytes(const QString &folder, const QString &includeFilterText,
                         const std::atomic<bool> *cancel = nullptr, bool hideDotFiles = false);

// ListingTotalBytes as a job, for the status bar: it runs beside the user interface and is
// cancelled with the listing or the window it serves.
class ListingTotalJob : public core::Job
{
public:
    ListingTotalJob(QString folder, QString includeFilterText, bool hideDotFiles = false)
        : m_folder(std::move(folder)), m_filter(std::move(includeFilterText)), m_hideDotFiles(hideDotFiles)
    {
    }
    State run();
    qint64 bytes() const { return m_bytes.load(); } // once finished

private:
    QString m_folder, m_filter;
    bool m_hideDotFiles = false;
    std::atomic<qint64> m_bytes{0};
};

} // namespace explorer
