// quorvane-cli copy, move, rename, mkdir, link and undo: the file operations for scripts, each
// able to record what it did in an undo journal. Nothing is ever replaced: a taken name fails
// the item (exit 1) unless --keep-both gives the new item a free name beside it.
#include "cli.h"
#include "journal.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "fileops/engine/fileoperationjob.h"
#include "fileops/engine/undojob.h"

#include <sys/stat.h>

namespace cli {

// Returns true when there is nothing to record, either no journal path or an empty record, so a
// run without --journal never fails here. A false return makes runJob exit 1.
bool recordInJournal(const QString &journal, const fileops::UndoRecord &record)
{
    if (journal.isEmpty() || record.isEmpty())
        return true;
    QString error;
    if (fileops::appendJournal(journal, record, &error))
        return true;
    err(QStringLiteral("quorvane-cli: cannot write the journal %1: %2").arg(journal, error));
    return false;
}

} // namespace cli

namespace {

using fileops::FileAnswer;
using fileops::FileJob;
using fileops::FileOp;
using fileops::FileQuestion;

// The parsed command line shared by all six subcommands.
struct Options
{
    QString journal;
    bool keepBoth = false;
    QStringList positional;
};

// False for a usage error (already said).
bool parse(const char *name, const QStringList &args, Options &o, bool keepBothAllowed = true)
{
    // Both "--journal FILE" and "--journal=FILE" are taken, and the last one given wins. A lone
    // "-" is kept as a positional.
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--journal")) {
            if (++i >= args.size())
                return false;
            o.journal = args[i];
        } else if (options && a.startsWith(QLatin1String("--journal="))) {
            o.journal = a.mid(int(qstrlen("--journal=")));
        } else if (options && keepBothAllowed && a == QLatin1String("--keep-both")) {
            o.keepBoth = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            cli::err(QStringLiteral("quorvane-cli: unknown option '%1'").arg(a));
            return false;
        } else {
            o.positional << a;
        }
    }
    Q_UNUSED(name);
    return true;
}

bool exists(const QString &path)
{
    struct stat st;
    // lstat checks the name itself, so a dangling symbolic link counts as existing.
    return ::lstat(core::encodePath(path).constData(), &st) == 0;
}

// Runs the job without a person to ask: a taken name is kept (or the new item gets a free name
// with --keep-both), errors skip their item. Exit 1 when anything was not done.
int runJob(FileJob &job, const Options &o)
{
    bool taken = false;
    // A name conflict gets KeepBoth under --keep-both; otherwise it is skipped and marked as
    // taken. Every other question skips its item.
    job.setAsker([&](const FileQuestion &q) {
        if (q.kind == FileQuestion::Conflict) {
            if (o.keepBoth)
                return FileAnswer{FileAnswer::KeepBoth, false};
            taken = true;
            cli::err(QStringLiteral("quorvane-cli: %1 exists; nothing was replaced (--keep-both keeps both)")
                         .arg(q.target));
        }
        return FileAnswer{FileAnswer::Skip, false};
    });
    const fileops::FileJobResult r = job.run();
    for (const QString &e : r.errors)
        cli::err(e);
    // The journal gets whatever undo record the job produced, even when some items failed.
    const bool journaled = cli::recordInJournal(o.journal, r.undo);
    // Exit 0 requires all three: the job succeeded, no conflict was skipped, and the journal was
    // written.
    return r.ok && !taken && journaled ? cli::Ok : cli::Failed;
}

int copyOrMove(bool move, const QStringList &args)
{
    const char *name = move ? "move" : "copy";
    Options o;
    if (!parse(name, args, o) || o.positional.size() < 2)
        return cli::usage(name);
    // The last positional is the destination folder: "copy a b dir" copies a and b into dir.
    const QString folder = o.positional.takeLast();
    FileJob job(move ? FileOp::Move : FileOp::Copy, FileJob::intoFolder(o.positional, folder));
    return runJob(job, o);
}

int rename(const QStringList &args)
{
    Options o;
    if (!parse("rename", args, o) || o.positional.size() != 2)
        return cli::usage("rename");
    const QString &path = o.positional[0];
    const QString &name = o.positional[1];
    // The new name must be one plain entry within the same folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        cli::err(QStringLiteral("quorvane-cli: '%1' is not a file name").arg(name));
        return cli::Usage;
    }
    QString clean = path;
    // Trailing slashes are dropped but "/" is kept, so "dir/" gives "dir" and folderOf then yields
    // its parent.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const QString folder = core::folderOf(clean);
    QString target = core::joinPath(folder, name);
    // Renaming an item to its own name is never renumbered. Without --keep-both, a taken target
    // reaches the job's conflict question and is skipped there.
    if (o.keepBoth && exists(target) && target != clean) {
        struct stat st;
        // The source is checked with lstat, so a link to a folder gets a free name as a
        // non-folder.
        const bool dir = ::lstat(core::encodePath(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        target = core::joinPath(folder, FileJob::keepBothName(folder, name, dir));
    }
    FileJob job(FileOp::Rename, {fileops::FileJobItem{clean, target}});
    return runJob(job, o);
}

int makeFolder(const QStringList &args)
{
    Options o;
    if (!parse("mkdir", args, o) || o.positional.size() != 1)
        return cli::usage("mkdir");
    QString path = o.positional.first();
    // The free name is always chosen as for a folder.
    if (o.keepBoth && exists(path))
        path = core::joinPath(core::folderOf(path),
                              FileJob::keepBothName(core::folderOf(path), core::fileNameOf(path), true));
    // A new folder has no source, hence the empty first path.
    FileJob job(FileOp::NewFolder, {fileops::FileJobItem{QString(), path}});
    return runJob(job, o);
}

int link(const QStringList &args)
{
    Options o;
    if (!parse("link", args, o) || o.positional.size() != 2)
        return cli::usage("link");
    const QString &target = o.positional[0];
    const QString &path = o.positional[1];
    // The engine numbers a taken link name itself; a script asked for this one.
    if (!o.keepBoth && exists(path)) {
        cli::err(QStringLiteral("quorvane-cli: %1 exists; nothing was replaced (--keep-both keeps both)")
                     .arg(path));
        return cli::Failed;
    }
    FileJob job(FileOp::Link, {fileops::FileJobItem{target, path}});
    return runJob(job, o);
}

int undo(const QStringList &args)
{
    Options o;
    // undo needs a journal and takes no positionals; --keep-both is refused for it.
    if (!parse("undo", args, o, false) || !o.positional.isEmpty() || o.journal.isEmpty())
        return cli::usage("undo");
    QList<fileops::UndoRecord> records;
    QString error;
    struct stat st;
    // A journal file that does not exist is an error. The reason is appended only when readJournal
    // gave one.
    if (::stat(core::encodePath(o.journal).constData(), &st) != 0 ||
        !fileops::readJournal(o.journal, &records, &error)) {
        cli::err(QStringLiteral("quorvane-cli: cannot read the journal %1%2")
                     .arg(o.journal, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        return cli::Usage;
    }
    // An empty journal is reported but still exits 0.
    if (records.isEmpty()) {
        cli::err(QStringLiteral("quorvane-cli: nothing to undo in %1").arg(o.journal));
        return cli::Ok;
    }
    // Each call undoes only the newest record: a journal of three records keeps two after a full
    // undo.
    fileops::UndoJob job(records.takeLast());
    // Nobody to ask: a taken name is skipped (and said), never replaced.
    job.run();
    for (const QString &line : job.skipped())
        cli::out(line);
    // What could not be undone goes back as the newest record, so the next undo tries it again.
    if (!job.remaining().isEmpty())
        records << job.remaining();
    // The journal is rewritten after every undo, and a failed write exits 1.
    if (!fileops::writeJournal(o.journal, records, &error)) {
        cli::err(QStringLiteral("quorvane-cli: cannot write the journal %1: %2").arg(o.journal, error));
        return cli::Failed;
    }
    // Exit 0 requires that nothing was skipped and that the job finished normally.
    return job.skipped().isEmpty() && job.state() == core::Job::Finished ? cli::Ok : cli::Failed;
}

// These registrars run during static initialization, before main dispatches on the subcommand
// name.
const cli::Registrar copyCommand({"copy", "copy [--journal FILE] [--keep-both] SOURCE... DESTDIR",
                                  [](const QStringList &a) { return copyOrMove(false, a); }});
const cli::Registrar moveCommand({"move", "move [--journal FILE] [--keep-both] SOURCE... DESTDIR",
                                  [](const QStringList &a) { return copyOrMove(true, a); }});
const cli::Registrar renameCommand({"rename", "rename [--journal FILE] [--keep-both] PATH NEWNAME", rename});
const cli::Registrar mkdirCommand({"mkdir", "mkdir [--journal FILE] [--keep-both] PATH", makeFolder});
const cli::Registrar linkCommand({"link", "link [--journal FILE] [--keep-both] TARGET LINK", link});
const cli::Registrar undoCommand({"undo", "undo --journal FILE", undo});

} // namespace
