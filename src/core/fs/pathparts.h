#pragma once
// Decoded paths cut as text, so that their bytes survive, and the folder test asked
// through the bytes.
#include <QString>

namespace core {

// The part after the last "/", and the part before it ("/" for an item at the root, "."
// when there is no "/").
QString fileNameOf(const QString &path);
QString folderOf(const QString &path);

// Whether `path` names a folder, a link to one included.
bool isFolderPath(const QString &path);

} // namespace core
