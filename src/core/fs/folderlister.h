#pragma once
// Reads one folder: one pass over its records and one stat per entry, no content reads; a
// large folder's stat pass is shared by two threads.
#include "core/fs/fileentry.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace core {

struct ListingResult
{
    std::vector<FileEntry> entries;
    int error = 0; // errno of opening the folder; 0 on success
};

// What a folder's record says an entry is, before a stat: a folder, something else, or
// either (a link, or a file system that leaves the type out).
enum class EntryType { File, Folder, Unknown };

// Decides on an entry from its name's raw bytes and its record's type: false leaves it out
// of the listing unstat'ed.
using NameFilter = std::function<bool(const char *name, qsizetype length, EntryType type)>;

// Lists `folder` ("." and ".." left out), in the folder's own order. Stops early, with no
// entries, when *cancel becomes true. `alongside`, when given, runs once every name is
// decoded, on a second thread for a large folder, while the entries are being stat'ed: it
// may read the entries' names and nothing else. `keep`, when given, picks the entries to
// list before they are decoded or stat'ed.
ListingResult listFolder(const QString &folder, const std::atomic_bool *cancel = nullptr,
                         const std::function<void(const std::vector<FileEntry> &)> &alongside = {},
                         const NameFilter &keep = {});

// Sub-folders only (for the folder tree): uses the entry type and stats only links and
// entries of unknown type. Names sorted is the caller's business.
QStringList listSubfolders(const QString &folder);

// Whether `folder` holds at least one sub-folder (stops at the first).
bool hasSubfolders(const QString &folder);

} // namespace core
