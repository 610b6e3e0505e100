// quorvane-cli zip|unzip|zipinfo: the ZIP engine for scripts. A password never comes from the
// command line, where other users could read it in the process list.
#include "cli.h"

#include "archive/engine/unzipjob.h"
#include "archive/engine/ziparchive.h"
#include "archive/engine/zipjob.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"

#include <QDir>

#include <unistd.h>

namespace {

QString currentFolder()
{
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? core::decodePath(QByteArray(buf)) : QString();
}

// The smallest volume the split makes.
constexpr qint64 kMinVolume = 64 * 1024;

// "10M", "650k", "1440000": bytes; 0 when not a size.
qint64 parseSize(const QString &text)
{
    QString t = text.trimmed().toLower();
    qint64 factor = 1;
    if (t.endsWith(QLatin1Char('k')))
        factor = 1024;
    else if (t.endsWith(QLatin1Char('m')))
        factor = 1024 * 1024;
    else if (t.endsWith(QLatin1Char('g')))
        factor = 1024LL * 1024 * 1024;
    if (factor > 1)
        t.chop(1);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok && n > 0 ? n * factor : 0;
}

int runZip(const QStringList &args)
{
    archive::AddOptions o;
    QString passwordFile;
    QStringList positional;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--freshen")) {
            o.freshen = true;
        } else if (options && a == QLatin1String("--update")) {
            o.update = true;
        } else if (options && a == QLatin1String("--recurse")) {
            o.recurseDirs = true;
        } else if (options && a == QLatin1String("--paths")) {
            o.dirNames = true;
        } else if (options && a == QLatin1String("--aes")) {
            o.aes = true;
        } else if (options && a == QLatin1String("--password-file")) {
            if (++i >= args.size())
                return cli::usage("zip");
            passwordFile = args[i];
        } else if (options && a == QLatin1String("--split")) {
            if (++i >= args.size() || (o.spanSize = parseSize(args[i])) <= 0)
                return cli::usage("zip");
        } else if (options && a.startsWith(QLatin1String("--"))) {
            return cli::usage("zip");
        } else {
            positional << a;
        }
    }
    if (positional.size() < 2 || (o.freshen && o.update))
        return cli::usage("zip");
    // Refused before the archive is made, not after.
    if (o.spanSize > 0 && o.spanSize < kMinVolume) {
        cli::err(QStringLiteral("quorvane-cli: a volume must hold at least 64 KB"));
        return cli::Usage;
    }
    QByteArray password;
    if (!passwordFile.isEmpty()) {
        if (!cli::firstLineOf(passwordFile, password)) {
            cli::err(QStringLiteral("quorvane-cli: cannot read the password file %1").arg(passwordFile));
            return cli::Usage;
        }
        o.encrypt = !password.trimmed().isEmpty();
    }
    const QString zipFile = positional.takeFirst();
    QList<archive::FSpec> specs;
    // Names are stored relative to the current folder, as Info-ZIP stores them.
    const QString cwd = currentFolder();
    for (const QString &p : positional) {
        const QString full = QDir::cleanPath(p.startsWith(QLatin1Char('/')) ? p : cwd + QLatin1Char('/') + p);
        specs.append({full, core::pathInfo(full).isDir});
    }
    archive::ZipJob job(zipFile, cwd, specs, o, password);
    job.run();
    for (const QString &m : job.messages())
        cli::err(QStringLiteral("quorvane-cli: ") + core::displayName(m));
    if (job.state() == core::Job::Failed) {
        cli::err(QStringLiteral("quorvane-cli: ") + core::displayName(job.errorText()));
        return cli::Failed;
    }
    return job.state() == core::Job::Finished ? cli::Ok : cli::Failed;
}

int runUnzip(const QStringList &args)
{
    archive::ExtrOptions o;
    QString passwordFile, dest = QStringLiteral(".");
    QStringList positional;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--test")) {
            o.test = true;
        } else if (options && a == QLatin1String("--overwrite")) {
            o.overWrite = true;
        } else if (options && a == QLatin1String("--dest")) {
            if (++i >= args.size())
                return cli::usage("unzip");
            dest = args[i];
        } else if (options && a == QLatin1String("--password-file")) {
            if (++i >= args.size())
                return cli::usage("unzip");
            passwordFile = args[i];
        } else if (options && a.startsWith(QLatin1String("--"))) {
            return cli::usage("unzip");
        } else {
            positional << a;
        }
    }
    if (positional.isEmpty())
        return cli::usage("unzip");
    const QString zipFile = positional.takeFirst();
    std::optional<QList<qint64>> indices;
    if (!positional.isEmpty()) {
        // Entries are named exactly, never as patterns.
        archive::ZipArchive zip;
        if (!zip.open(zipFile)) {
            cli::err(QStringLiteral("quorvane-cli: %1: %2").arg(core::displayName(zipFile), zip.errorText()));
            return cli::Failed;
        }
        QList<qint64> chosen;
        for (const QString &name : positional) {
            bool found = false;
            for (const archive::ZipEntry &e : zip.entries()) {
                if (e.name == name) {
                    chosen.append(e.index);
                    found = true;
                }
            }
            if (!found) {
                cli::err(QStringLiteral("quorvane-cli: no entry named %1").arg(core::displayName(name)));
                return cli::Failed;
            }
        }
        indices = chosen;
    }
    archive::UnzipJob job(zipFile, dest, o, indices);
    QByteArray password;
    if (!passwordFile.isEmpty()) {
        if (!cli::firstLineOf(passwordFile, password)) {
            cli::err(QStringLiteral("quorvane-cli: cannot read the password file %1").arg(passwordFile));
            return cli::Usage;
        }
        job.setPassword(password);
    }
    int conflicts = 0;
    // Questions are answered on the job's own thread: it is this one.
    job.passwordQuestion().setListener([&](const archive::PasswordQuestion &q) {
        if (!passwordFile.isEmpty() || !::isatty(STDIN_FILENO)) {
            cli::err(q.wrong || !passwordFile.isEmpty()
                         ? QStringLiteral("quorvane-cli: the password is wrong")
                         : QStringLiteral("quorvane-cli: a password is needed"));
            job.answerPassword({});
            return;
        }
        job.answerPassword(cli::askSecret(q.wrong ? "Wrong password. Password: " : "Password: "));
    });
    job.conflictQuestion().setListener([&](const fileops::FileQuestion &q) {
        ++conflicts;
        cli::err(QStringLiteral("quorvane-cli: %1 exists; not replaced (use --overwrite)")
                     .arg(core::displayName(q.target)));
        job.conflictQuestion().answer({fileops::FileAnswer::Skip, false});
    });
    job.run();
    for (const QString &m : job.messages())
        cli::err(QStringLiteral("quorvane-cli: ") + core::displayName(m));
    if (job.state() == core::Job::Failed) {
        cli::err(QStringLiteral("quorvane-cli: ") + core::displayName(job.errorText()));
        return cli::Failed;
    }
    if (o.test)
        cli::out(QStringLiteral("%1 of %2 entries tested good").arg(job.processed()).arg(job.entryCount()));
    return job.state() == core::Job::Finished && conflicts == 0 ? cli::Ok : cli::Failed;
}

int runZipinfo(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return cli::usage("zipinfo");
    archive::ZipArchive zip;
    if (!zip.open(args[0])) {
        cli::err(QStringLiteral("quorvane-cli: %1: %2").arg(core::displayName(args[0]), zip.errorText()));
        return cli::Failed;
    }
    preview::GridTable table = archive::zipListingTable(zip.entries());
    preview::GridModel model;
    model.setTable(table);
    model.sort(table.sortColumn);
    cli::out(table.headers.join(QLatin1Char('\t')));
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.cell(r, c);
        cli::out(cells.join(QLatin1Char('\t')));
    }
    return cli::Ok;
}

const cli::Registrar zipCommand({"zip",
                                 "zip [--freshen|--update] [--recurse] [--paths] [--password-file F] [--aes] "
                                 "[--split SIZE] ARCHIVE FILE...",
                                 runZip});
const cli::Registrar unzipCommand(
    {"unzip", "unzip [--test] [--dest DIR] [--overwrite] [--password-file F] ARCHIVE [ENTRY...]", runUnzip});
const cli::Registrar zipinfoCommand({"zipinfo", "zipinfo ARCHIVE", runZipinfo});

} // namespace
