#pragma once
// Destroy: overwrite a file ten times (pass v writes bytes of value v), forcing each pass to
// the disk, and delete it only when all ten passes were written.
#include <QString>
#include <QStringList>
#include <atomic>

namespace fileops {

// Overwrites and deletes one file. The file is opened without following links and locked
// with flock(LOCK_EX | LOCK_NB); one that cannot be opened for writing, locked, or
// overwritten in every pass is left in place (its data would survive otherwise), and
// false is returned with `error` set. `cancel` is looked at between pieces; a cancelled
// file is not deleted.
bool DestroyFile(const QString &path, QString *error = nullptr, const std::atomic<bool> *cancel = nullptr);

// The confirmation of the command: "You have selected N files to destroy." and the rest,
// followed by DestroyOverwriteWarning(paths) when that is not empty.
QString DestroyConfirmText(const QStringList &paths);

// A warning when any of the files lies on a file system that writes changes to new places
// (btrfs and other copy-on-write or log-structured file systems) or over the network,
// where overwriting cannot be guaranteed to reach the old blocks; empty otherwise.
QString DestroyOverwriteWarning(const QStringList &paths);

// The message for a file that could not be destroyed: "Unable to delete file " + path.
QString DestroyFailedText(const QString &path);

} // namespace fileops
