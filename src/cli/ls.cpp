// quorvane-cli ls: a folder's list as an explorer window shows it, with its include specs,
// exclude masks, hide-folders option and sort order.
#include "cli.h"

#include "core/fs/folderlister.h"
#include "core/fs/pathcodec.h"
#include "core/text/errnotext.h"
#include "explorer/engine/listfilter.h"
#include "explorer/engine/listsort.h"

#include <cstring>

namespace {

// Reads the options, lists the folder through a two-stage filter, sorts what is kept, and prints
// one name per line, with "/" after folders.
int runLs(const QStringList &args)
{
    QString include, exclude, folder;
    bool haveInclude = false, haveExclude = false, haveSort = false, haveFolder = false, noFolders = false;
    // Accepted modes run from -4 to 4, as checked below; 1 is used when --sort is absent.
    int sortMode = 1; // a new list sorts by name
    // Takes the value of an option given as "--opt VALUE" or "--opt=VALUE".
    auto value = [&](qsizetype &i, const QString &opt, bool &seen, QString &out) {
        const QString &a = args[i];
        if (seen)
            return false;
        if (a == opt) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
        } else {
            out = a.mid(opt.size() + 1);
        }
        seen = true;
        return true;
    };
    // Matches the option exactly or followed by "=", so "--includex" is not taken as --include and
    // ends in the unknown-option usage error.
    auto is = [](const QString &a, const char *opt) {
        return a == QLatin1String(opt) || a.startsWith(QLatin1String(opt) + QLatin1Char('='));
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (is(a, "--include")) {
            if (!value(i, QStringLiteral("--include"), haveInclude, include))
                return cli::usage("ls");
        } else if (is(a, "--exclude")) {
            if (!value(i, QStringLiteral("--exclude"), haveExclude, exclude))
                return cli::usage("ls");
        } else if (is(a, "--sort")) {
            QString text;
            if (!value(i, QStringLiteral("--sort"), haveSort, text))
                return cli::usage("ls");
            bool ok = false;
            // toInt fails on text such as "abc" or "1.5", and that case gets the same message as a
            // number out of range.
            sortMode = text.toInt(&ok);
            if (!ok || sortMode < -4 || sortMode > 4) {
                cli::err(QStringLiteral("quorvane-cli ls: MODE must be a whole number from -4 to 4"));
                return cli::usage("ls");
            }
        } else if (a == QLatin1String("--no-folders")) {
            noFolders = true;
        } else if (a == QLatin1String("--")) {
            // "--" must come second-to-last and only when no folder has been given yet, so the one
            // argument after it is always the folder.
            if (haveFolder || i + 2 != args.size())
                return cli::usage("ls");
            folder = args[++i];
            haveFolder = true;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return cli::usage("ls");
        } else {
            if (haveFolder)
                return cli::usage("ls");
            folder = a;
            haveFolder = true;
        }
    }
    // haveFolder with an empty folder means it was given as an empty argument.
    if (!haveFolder || folder.isEmpty())
        return cli::usage("ls");

    const explorer::ListFilter filter(include, explorer::ListFilter::splitExcludeMasks(exclude), noFolders);
    // The callback is consulted with the raw name bytes and entry type while listing; entries that
    // pass it are checked again with accepts on the full entry below.
    core::ListingResult listing = core::listFolder(
        folder, nullptr, {}, [&filter](const char *name, qsizetype length, core::EntryType type) {
            return filter.mayAccept(name, length, type);
        });
    if (listing.error != 0) {
        cli::err(QStringLiteral("quorvane-cli ls: cannot read folder %1: %2")
                     .arg(core::displayName(folder), core::errnoText(listing.error)));
        return cli::Failed;
    }
    std::vector<core::FileEntry> kept;
    // The listing's size is an upper bound on what the filter keeps.
    kept.reserve(listing.entries.size());
    for (core::FileEntry &e : listing.entries)
        if (filter.accepts(e))
            kept.push_back(std::move(e));

    QByteArray text;
    // sortOrder gives indices into kept, not entries, so kept itself stays in listing order.
    for (int i : explorer::sortOrder(kept, sortMode)) {
        const core::FileEntry &e = kept[size_t(i)];
        // encodePath gives back the name's original bytes, which may not be valid UTF-8.
        text += core::encodePath(e.name);
        if (e.isDir)
            text += '/';
        text += '\n';
        // Output is written in chunks once the buffer passes 65536 bytes (1 << 16), so a huge
        // folder does not build its whole listing in memory.
        if (text.size() > (1 << 16)) {
            cli::outBytes(text);
            text.clear();
        }
    }
    cli::outBytes(text);
    return cli::Ok;
}

const cli::Registrar
    registrar({"ls", "ls [--include SPECS] [--exclude MASKS] [--no-folders] [--sort MODE] FOLDER", runLs});

} // namespace
