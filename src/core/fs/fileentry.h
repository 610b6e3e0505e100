#pragma once
// One item of a folder listing, kept small: a listing of 100,000 entries stays well
// under 300 bytes per entry.
#include <QString>
#include <QtGlobal>

namespace core {

struct FileEntry
{
    QString name;     // decoded with decodePath (lossless)
    qint64 size = 0;  // bytes; 0 for folders
    qint64 mtime = 0; // modification time, ms since the epoch
    quint32 mode = 0; // st_mode of the target (links followed)
    bool isDir = false;
    bool isLink = false;
    mutable qint16 typeIndex = -1; // index into the MIME type cache, -1 until looked up
};

} // namespace core
