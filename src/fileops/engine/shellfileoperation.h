#pragma once
// The file operations the commands hand over: move, copy, delete (to the trash with the
// undo flag) and rename of a list of paths.
#include "fileops/engine/fileoperation.h"

#include <QStringList>

namespace fileops {

enum ShellFileOp { FoMove = 1, FoCopy = 2, FoDelete = 3, FoRename = 4 };
enum ShellFileFlag {
    FofMultiDestFiles = 0x01, // one destination path per source
    FofNoConfirmation = 0x10, // no confirmation before deleting (conflicts are still asked)
    FofAllowUndo = 0x40,      // delete to the trash
};

// `source` and `destination` are lists of paths (a name may hold commas). Copy and move
// go into the destination folder, or to one full path per source with FofMultiDestFiles
// (or when one source goes to a destination that is not an existing folder). Rename takes
// one new path (or bare name) per source. Returns true when everything was done without
// error and without being cancelled. Runs through `runner` when given (the user interface's
// progress window and questions: FileCommands::jobRunner()), else on the calling thread.
bool ShellFileOperation(const QStringList &source, const QStringList &destination, int operation, int flags,
                        const FileJobRunner &runner = {});

} // namespace fileops
