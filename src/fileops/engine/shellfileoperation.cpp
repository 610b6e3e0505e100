/*
 * Turns a move, copy, delete or rename request on lists of paths into the items of one FileJob,
 * then runs that job. The job goes through the given runner, and only the runner's ok flag is
 * returned. Any request that does not fit is refused with false before a job is made.
 */
#include "fileops/engine/shellfileoperation.h"

#include "fileops/engine/fileoperation.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"

namespace fileops {

bool ShellFileOperation(const QStringList &source, const QStringList &destination, int operation, int flags,
                        const FileJobRunner &runner)
{
    using fileops::FileJob;
    using fileops::FileJobItem;
    using fileops::FileOp;
    // Operations outside FoMove..FoRename (1 to 4) and an empty source are refused before anything
    // is touched.
    if (operation < FoMove || operation > FoRename || source.isEmpty())
        return false;

    QList<FileJobItem> items;
    FileOp op;
    switch (operation) {
    case FoMove:
    case FoCopy: {
        op = operation == FoMove ? FileOp::Move : FileOp::Copy;
        if (destination.isEmpty())
            return false;
        // For example, the single source "/a/x.txt" with destination "/b/y.txt" goes one to one
        // when "/b/y.txt" is not an existing folder. If "/b/y.txt" is a folder, x.txt goes into it
        // through intoFolder.
        const bool perItem = (flags & FofMultiDestFiles) || (source.size() == 1 && destination.size() == 1 &&
                                                             !core::pathInfo(destination.first()).isDir);
        if (perItem) {
            if (destination.size() != source.size())
                return false;
            for (qsizetype i = 0; i < source.size(); ++i)
                items << FileJobItem{source[i], destination[i]};
        } else {
            if (destination.size() != 1)
                return false;
            items = FileJob::intoFolder(source, destination.first());
        }
        break;
    }
    case FoDelete:
        // FofAllowUndo turns the delete into a move to the trash.
        op = flags & FofAllowUndo ? FileOp::Trash : FileOp::Delete;
        items = FileJob::itemsOf(source);
        break;
    default:
        op = FileOp::Rename;
        if (destination.size() != source.size())
            return false;
        for (qsizetype i = 0; i < source.size(); ++i) {
            QString target = destination[i];
            // A bare name is renamed in place: source "/home/u/a.txt" with destination "b.txt"
            // gives "/home/u/b.txt".
            if (!target.contains(QLatin1Char('/')))
                target = core::folderOf(source[i]) + QLatin1Char('/') + target;
            items << FileJobItem{source[i], target};
        }
        break;
    }
    FileJob job(op, items);
    // Confirmation is on unless FofNoConfirmation is set.
    job.setConfirm(!(flags & FofNoConfirmation));
    return fileops::runFileJob(job, runner).ok;
}

} // namespace fileops
