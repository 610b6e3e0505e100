// quorvane-cli trash: the user's trashes for scripts, in the forms trash-cli's tools use, so
// either can read and restore what the other put there.
#include "cli.h"
#include "journal.h"

#include "core/fs/pathcodec.h"
#include "core/text/errnotext.h"
#include "desktop/engine/trash.h"
#include "desktop/engine/trashplace.h"
#include "fileops/engine/trashoperation.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

// Both the command name looked up by cli::usage and the first word of the registered synopsis.
const char *const kName = "trash";

QString shown(const QByteArray &path)
{
    return core::displayName(core::decodePath(path));
}

void error(const QString &text)
{
    cli::err(QStringLiteral("quorvane-cli trash: ") + text);
}

// An argument as the absolute path a record holds: made absolute against the working
// folder, "." and ".." segments resolved by text, as trash-restore does.
QByteArray absolute(const QString &arg)
{
    // If getcwd fails, "/" is used as the working folder. Example: in /home/u, "../x/./y" becomes
    // "/home/u/../x/./y", which cleanPath turns into "/home/x/y".
    QString path = arg;
    if (!path.startsWith(QLatin1Char('/'))) {
        char buf[PATH_MAX];
        path = core::decodePath(QByteArray(::getcwd(buf, sizeof buf) ? buf : "/")) + QLatin1Char('/') + path;
    }
    return core::encodePath(QDir::cleanPath(path));
}

// The trash folders found and the items read from them. ok is false when the listing job did not
// finish; the items gathered are still kept.
struct Listing
{
    QList<desktop::TrashFolder> folders;
    QList<desktop::TrashItem> items;
    bool ok = true;
};

// Every trash of the user. `warn`: damaged records are named on standard error, as they are
// never restorable and have no original path to print.
Listing listAll(bool sizes, bool warn)
{
    Listing l;
    l.folders = desktop::TrashDirectories::list();
    desktop::TrashListing job(l.folders);
    job.setComputeSizes(sizes);
    // Only Finished counts as success; items() is read whatever the state.
    l.ok = job.run() == core::Job::Finished;
    l.items = job.items();
    for (const desktop::TrashItem &item : std::as_const(l.items))
        if (warn && item.damaged)
            error(
                QStringLiteral("damaged record %1: its item cannot be restored").arg(shown(item.infoPath())));
    return l;
}

// Prints "date original-path" for each item that is not damaged; damaged ones were already named
// by listAll. An unfinished listing still prints what was found, then returns Failed.
int runList(const QStringList &args)
{
    if (!args.isEmpty())
        return cli::usage(kName);
    const Listing l = listAll(false, true);
    QByteArray text;
    for (const desktop::TrashItem &item : l.items)
        if (!item.damaged)
            text += desktop::trashListDate(item.deletionDate).toUtf8() + ' ' + item.originalPath + '\n';
    cli::outBytes(text);
    return l.ok ? cli::Ok : cli::Failed;
}

// Trashes each path in turn. A path that fails is reported and skipped, and the others go on. One
// undo record with a step per trashed item is handed to the journal.
int runPut(const QStringList &args)
{
    QStringList paths;
    QString journal;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--journal")) {
            if (++i >= args.size())
                return cli::usage(kName);
            journal = args[i];
        } else if (options && a.startsWith(QLatin1String("--journal="))) {
            // The value is whatever follows "--journal=", found through the length of that
            // literal.
            journal = a.mid(qsizetype(qstrlen("--journal=")));
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return cli::usage(kName);
        } else {
            paths << a;
        }
    }
    // A bare "--journal" followed by an empty argument is a usage error.
    if (paths.isEmpty() || (journal.isEmpty() && args.contains(QLatin1String("--journal"))))
        return cli::usage(kName);
    const desktop::Trash trash;
    int status = cli::Ok;
    // Each item by its exact entry, so that an undo restores that one and no other of the same name.
    fileops::UndoRecord record;
    record.kind = fileops::UndoKind::Trash;
    for (const QString &path : std::as_const(paths)) {
        QString why;
        const desktop::TrashEntry e = trash.moveToTrash(path, &why);
        // An empty entry name is the failure signal; why then holds the reason.
        if (e.name.isEmpty()) {
            error(QStringLiteral("cannot trash %1: %2").arg(core::displayName(path), why));
            status = cli::Failed;
            continue;
        }
        QByteArray source = core::encodePath(path);
        // Trailing slashes are dropped, but a lone "/" is kept: "dir///" becomes "dir".
        while (source.size() > 1 && source.endsWith('/'))
            source.chop(1);
        fileops::UndoStep step =
            fileops::UndoStep::after(fileops::UndoKind::Trash, source, core::encodePath(e.filesPath()));
        step.trashDir = core::encodePath(e.trashDir);
        step.trashName = core::encodePath(e.name);
        record.steps << step;
    }
    // Called even when every path failed and the record has no steps; recordInJournal does nothing
    // when journal is empty. A journal that cannot be written fails the command even if every item
    // was trashed.
    if (!cli::recordInJournal(journal, record))
        status = cli::Failed;
    return status;
}

// Parsed options of restore and rm: keepBoth only for restore, an optional deletion date, and the
// original paths named.
struct Choice
{
    bool keepBoth = false;
    QString deleted; // "YYYY-MM-DD HH:MM:SS", empty for any
    QStringList originals;
};

// --keep-both is accepted only when allowKeepBoth is set; for rm it is reported as an unknown
// option. --deleted may appear once, as "--deleted VALUE" or "--deleted=VALUE" (10 is the length
// of "--deleted="), and its value must not be empty. The parse fails when no original is named.
bool parseChoice(const QStringList &args, bool allowKeepBoth, Choice *c)
{
    bool options = true, dated = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && allowKeepBoth && a == QLatin1String("--keep-both")) {
            c->keepBoth = true;
        } else if (options &&
                   (a == QLatin1String("--deleted") || a.startsWith(QLatin1String("--deleted=")))) {
            if (dated)
                return false;
            if (a.contains(QLatin1Char('='))) {
                c->deleted = a.mid(10);
            } else {
                if (++i >= args.size())
                    return false;
                c->deleted = args[i];
            }
            dated = true;
            if (c->deleted.isEmpty())
                return false;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            error(QStringLiteral("unknown option '%1'").arg(a));
            return false;
        } else {
            c->originals << a;
        }
    }
    return !c->originals.isEmpty();
}

// The items' deletion dates in list form, sorted and joined with ", ", for error messages.
QString datesOf(const QList<desktop::TrashItem> &items)
{
    QStringList dates;
    for (const desktop::TrashItem &i : items)
        dates << desktop::trashListDate(i.deletionDate);
    dates.sort();
    return dates.join(QStringLiteral(", "));
}

// The items the arguments name: one per original unless `all`; an original with no item, or
// with several when one is wanted, is said and sets `failed`.
QList<desktop::TrashItem> select(const Listing &l, const Choice &c, bool all, bool *failed)
{
    // taken holds info paths already chosen, so an item named twice, as "a" and "./a" both are,
    // appears only once in the result.
    QList<desktop::TrashItem> out;
    QSet<QByteArray> taken;
    for (const QString &arg : c.originals) {
        const QByteArray original = absolute(arg);
        const QList<desktop::TrashItem> any = desktop::trashItemsFor(l.items, original);
        const QList<desktop::TrashItem> matches =
            c.deleted.isEmpty() ? any : desktop::trashItemsFor(l.items, original, c.deleted);
        if (matches.isEmpty()) {
            error(any.isEmpty() ? QStringLiteral("%1 is not in the trash").arg(shown(original))
                                : QStringLiteral("%1 was not deleted at %2; it was deleted at %3")
                                      .arg(shown(original), c.deleted, datesOf(any)));
            *failed = true;
            continue;
        }
        if (matches.size() > 1 && !all) {
            // When every match has the same deletion date, --deleted cannot pick one, so the
            // message sends the user to the Trash window rather than to --deleted.
            const bool oneSecond =
                std::all_of(matches.cbegin(), matches.cend(), [&](const desktop::TrashItem &i) {
                    return i.deletionDate == matches.first().deletionDate;
                });
            error(
                oneSecond
                    ? QStringLiteral("%1 is in the trash %2 times, all deleted at %3: the date cannot "
                                     "tell them apart; restore one from the Trash window")
                          .arg(shown(original), QString::number(matches.size()),
                               desktop::trashListDate(matches.first().deletionDate))
                    : QStringLiteral("%1 is in the trash %2 times, deleted at %3; choose one with --deleted")
                          .arg(shown(original), QString::number(matches.size()), datesOf(matches)));
            *failed = true;
            continue;
        }
        // With all set (rm), every match of the original is taken.
        for (const desktop::TrashItem &item : matches)
            if (!taken.contains(item.infoPath())) {
                taken.insert(item.infoPath());
                out << item;
            }
    }
    return out;
}

// Restore or delete the selected items. rm passes all as true, so it removes every trashed copy of
// an original, while restore insists on one each. The job runs on whatever was selected even when
// some arguments failed, and the command still returns Failed then. When nothing was selected it
// returns Failed without running a job, the reasons already printed.
int runRestoreOrRm(const QStringList &args, bool restoring)
{
    Choice c;
    if (!parseChoice(args, restoring, &c))
        return cli::usage(kName);
    const Listing l = listAll(false, false);
    bool failed = false;
    const QList<desktop::TrashItem> items = select(l, c, !restoring, &failed);
    if (items.isEmpty())
        return cli::Failed;
    fileops::TrashOperationJob job(
        restoring ? fileops::TrashOperationJob::Restore : fileops::TrashOperationJob::Delete, items);
    // Called when a restore's target already exists: it answers KeepBoth with --keep-both, and
    // otherwise skips that item.
    job.setAsker([&](const fileops::FileQuestion &q) {
        if (c.keepBoth)
            return fileops::FileAnswer{fileops::FileAnswer::KeepBoth, false};
        // The item found in the way is never touched; the trashed one stays.
        error(QStringLiteral("%1 exists; it was not replaced and the item stays in the trash "
                             "(--keep-both restores it beside)")
                  .arg(core::displayName(q.target)));
        failed = true;
        return fileops::FileAnswer{fileops::FileAnswer::Skip, false};
    });
    if (job.run() != core::Job::Finished)
        failed = true;
    for (const QString &message : job.errors())
        error(message);
    // A restored path that is not one of the items' original paths was restored under another
    // name, for example beside an existing file with --keep-both, so it is printed.
    if (restoring) {
        QSet<QString> originals;
        for (const desktop::TrashItem &i : items)
            originals.insert(core::decodePath(i.originalPath));
        for (const QString &to : job.restored())
            if (!originals.contains(to))
                cli::outBytes("restored as " + core::encodePath(to) + '\n');
    }
    return failed ? cli::Failed : cli::Ok;
}

int runEmpty(const QStringList &args)
{
    // Accepts no arguments (every trash), "--volume DIR", or "--volume=DIR" (9 is the length of
    // "--volume="). Anything else is a usage error.
    QString volume;
    if (args.size() == 2 && args[0] == QLatin1String("--volume"))
        volume = args[1];
    else if (args.size() == 1 && args[0].startsWith(QLatin1String("--volume=")))
        volume = args[0].mid(9);
    else if (!args.isEmpty())
        return cli::usage(kName);
    // An empty volume value is a usage error.
    if (!args.isEmpty() && volume.isEmpty())
        return cli::usage(kName);
    QList<desktop::TrashFolder> folders = desktop::TrashDirectories::list();
    if (!volume.isEmpty()) {
        QList<desktop::TrashFolder> on;
        if (!desktop::trashFoldersOnVolumeOf(folders, core::encodePath(volume), &on)) {
            error(QStringLiteral("cannot examine %1: %2")
                      .arg(core::displayName(volume), core::errnoText(errno)));
            return cli::Failed;
        }
        folders = on;
    }
    fileops::TrashEmptyJob job(folders);
    const core::Job::State state = job.run();
    for (const QString &message : job.errors())
        error(message);
    return state == core::Job::Finished ? cli::Ok : cli::Failed;
}

// Prints each trash folder's summed item sizes, then a total. An item with a negative size could
// not be measured: it is named, left out of the sum, and makes the command fail. Example: folders
// holding 100 and 0 bytes print "100", "0" and "100 total" lines.
int runSize(const QStringList &args)
{
    if (!args.isEmpty())
        return cli::usage(kName);
    const Listing l = listAll(true, true);
    bool failed = !l.ok;
    qint64 total = 0;
    QByteArray text;
    for (const desktop::TrashFolder &f : l.folders) {
        qint64 sum = 0;
        for (const desktop::TrashItem &item : l.items) {
            // Items belong to a folder when their trashDir equals its path exactly.
            if (item.trashDir != f.path)
                continue;
            if (item.size < 0) {
                error(QStringLiteral("cannot measure %1").arg(shown(item.filesPath())));
                failed = true;
                continue;
            }
            sum += item.size;
        }
        total += sum;
        text += QByteArray::number(sum) + '\t' + f.path + '\n';
    }
    text += QByteArray::number(total) + "\ttotal\n";
    cli::outBytes(text);
    return failed ? cli::Failed : cli::Ok;
}

// Sends the first argument to its subcommand with the rest; an unknown or missing subcommand is a
// usage error.
int runTrash(const QStringList &args)
{
    if (args.isEmpty())
        return cli::usage(kName);
    const QString what = args.first();
    const QStringList rest = args.mid(1);
    if (what == QLatin1String("list"))
        return runList(rest);
    if (what == QLatin1String("put"))
        return runPut(rest);
    if (what == QLatin1String("restore"))
        return runRestoreOrRm(rest, true);
    if (what == QLatin1String("rm"))
        return runRestoreOrRm(rest, false);
    if (what == QLatin1String("empty"))
        return runEmpty(rest);
    if (what == QLatin1String("size"))
        return runSize(rest);
    return cli::usage(kName);
}

const cli::Registrar
    registrar({kName,
               "trash list | put [--journal FILE] PATH... | restore [--keep-both] [--deleted \"YYYY-MM-DD "
               "HH:MM:SS\"] ORIGINAL... | rm [--deleted \"YYYY-MM-DD HH:MM:SS\"] ORIGINAL... | "
               "empty [--volume DIR] | size",
               runTrash});

} // namespace
