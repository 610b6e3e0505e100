#pragma once
// Orders of a file list. SortMode 1..4 = name, size, type, date ascending, negative
// = descending, 0 = by extension (always ascending). For 1..4 folders come before
// files and names compare naturally and locale-aware (file2 before file10).
#include "core/fs/fileentry.h"

#include <vector>

namespace explorer {

// Upper-cased (a-z only) extension of a name, from its last "." on; empty when none.
QString extensionKey(const QString &name);

// Byte-wise comparison of the extension keys: -1, 0 or +1.
int compareByExtension(const core::FileEntry &a, const core::FileEntry &b);

// Returns the new order as indexes into `entries`; stable.
std::vector<int> sortOrder(const std::vector<core::FileEntry> &entries, int sortMode);

// Sorts in place.
void sortEntries(std::vector<core::FileEntry> &entries, int sortMode);

// Whether `a` goes before `b` in `sortMode` (used to place single new items).
bool entryLess(const core::FileEntry &a, const core::FileEntry &b, int sortMode);

} // namespace explorer
