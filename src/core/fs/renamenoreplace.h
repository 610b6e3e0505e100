#pragma once
// Renaming without ever replacing what is at the target, also where the file system has no
// RENAME_NOREPLACE (NFS, many FUSE file systems). Moves, Rename, the trash and group rename
// all go through this one function, so they fall back the same way.
#include <QByteArray>

namespace core {

// Where renameNoReplace starts; the later stages are its fallbacks. Only tests start anywhere
// but at Atomic: no local file system here lacks RENAME_NOREPLACE.
enum class RenameStage {
    Atomic,          // renameat2(RENAME_NOREPLACE)
    LinkThenUnlink,  // a hard link never replaces; then the old name goes
    CheckThenRename, // the target is checked to be absent, then a plain rename
};

// Renames `from` to `to` (byte paths, as core::encodePath gives them) unless `to` exists.
// Returns 0, or an errno value: EEXIST when `to` exists (ENOTEMPTY may come from a folder
// target), EXDEV across volumes (the caller copies). The last stage leaves a short window in
// which a name created meanwhile could be replaced; callers that reserve the target name
// first (the trash's exclusively created record) are not affected.
int renameNoReplace(const QByteArray &from, const QByteArray &to, RenameStage start = RenameStage::Atomic);
// The same with names relative to open folders (AT_FDCWD for paths), for trees deeper
// than a path may be long.
int renameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to,
                      RenameStage start = RenameStage::Atomic);

} // namespace core
