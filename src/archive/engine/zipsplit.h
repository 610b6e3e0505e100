#pragma once
// Split archives (name.z01, name.z02, ..., name.zip), which libzip neither writes nor reads:
// a finished archive is cut into volumes with its disk numbers and offsets rewritten, and a
// split set is joined back into one archive before it is listed, tested or extracted.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace archive {

// Opens an archive or a volume for reading without waiting: a named pipe or a device given a
// .zip name is refused (the reason in *error) instead of blocking the reader. The descriptor,
// in blocking mode, or -1.
int openArchiveFile(const QString &path, QString *error);

// The volumes of the set whose last volume is `zipPath`, in order, ending with `zipPath`; just
// `zipPath` when it is no split set. A set is known by the disk numbers of its own end record
// (name.z01 up to the disk it ends on), never by the files that merely share its name.
QStringList splitVolumes(const QString &zipPath);
inline bool isSplitSet(const QString &zipPath)
{
    return splitVolumes(zipPath).size() > 1;
}

// Cuts the archive `source` into volumes of at most `volumeSize` bytes named after `zipPath`
// (zipPath's .z01, .z02... and zipPath itself last). No header is cut in two. Empty on success,
// else the reason (archives with Zip64 records are not split).
QString splitArchive(const QString &source, const QString &zipPath, qint64 volumeSize);

// Joins the split set ending with `zipPath` into one archive written to `fd` (an empty file
// open for reading and writing). Empty on success, else the reason.
QString joinSplitSet(const QString &zipPath, int fd);

} // namespace archive
