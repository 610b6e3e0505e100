#pragma once
// Reads one folder: one readdir pass and one fstatat per entry, no content reads.
#include "core/fs/fileentry.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

namespace core {

struct ListingResult {
    std::vector<FileEntry> entries;
    int error = 0; // errno of opening the folder; 0 on success
};

// Lists `folder` ("." and ".." left out). Stops early when *cancel becomes true.
ListingResult listFolder(const QString &folder, const std::atomic_bool *cancel = nullptr);

// Sub-folders only (for the folder tree): uses the entry type and stats only links and
// entries of unknown type. Names sorted is the caller's business.
QStringList listSubfolders(const QString &folder);

// Whether `folder` holds at least one sub-folder (stops at the first).
bool hasSubfolders(const QString &folder);

} // namespace core
