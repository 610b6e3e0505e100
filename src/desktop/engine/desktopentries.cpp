/*
 * Reads and writes desktop entries and MIME associations, and starts programs from them. The
 * search folders come from the XDG environment variables with their usual defaults. readGroups
 * parses the ini-style files (desktop entries, mimeapps.list, mimeinfo.cache) that readEntry,
 * entriesFor and defaultFor look through. A launch goes from an entry's Exec line through
 * splitExec and execArguments to startDetached, which forks and execs with raw path bytes and
 * reports a failed exec through a pipe. setDefault rewrites the user's mimeapps.list and
 * addCommandEntry writes a hidden entry for a custom command, both through QSaveFile so the file
 * is either replaced whole or not at all.
 */
#include "desktop/engine/desktopentries.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/utility.h"
#include "desktop/engine/fileclipboard.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace desktop {

namespace {

QString envOr(const char *name, const QString &fallback)
{
    // A variable that is set but empty counts as unset.
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QStringList envList(const char *name, const QString &fallback)
{
    // Relative and empty items are dropped and the rest are normalised, e.g.
    // "/usr/share/:rel::/opt//x" gives /usr/share and /opt/x. A variable holding only relative
    // items gives an empty list, not the fallback.
    QStringList out;
    for (const QString &p : envOr(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(p))
            out << QDir::cleanPath(p);
    return out;
}

// The string escapes of a desktop entry value: \s \n \t \r \\.
QString unescapeValue(const QString &v)
{
    // E.g. "a\sb\\c" becomes "a b\c". A backslash before any other character is kept together with
    // that character, and a lone trailing backslash is kept as it is.
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != QLatin1Char('\\') || i + 1 >= v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        switch (c.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            out += QLatin1Char('\\');
            out += c;
        }
    }
    return out;
}

// Groups of an ini-style file: group name -> (key -> value), values as written.
QHash<QString, QList<std::pair<QString, QString>>> readGroups(const QString &file)
{
    // Lines before the first header go to a group with an empty name. Repeated keys are all kept
    // in file order, lines with no '=' or starting with '=' are skipped, and a missing or
    // unreadable file gives an empty hash.
    QHash<QString, QList<std::pair<QString, QString>>> groups;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return groups;
    QString group;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Spaces around '=' are removed, e.g. "Name = Foo" gives (Name, Foo); localized keys keep
        // their brackets, as in "Name[de]".
        groups[group].append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return groups;
}

QStringList splitList(const QString &v)
{
    // Items are trimmed and empty ones dropped, e.g. "a.desktop; ;b.desktop;" gives two ids.
    QStringList out;
    for (const QString &s : v.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

bool programExists(const QString &program)
{
    // A name with a slash is checked as a path; a bare name is searched for in PATH.
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Every desktop entry of the data folders by ID; the first folder holding an ID wins.
QHash<QString, DesktopEntry> allEntries(QStringList *order)
{
    // order, when given, receives each ID once in discovery order: data folder order first, then
    // the walk's order inside each folder.
    QHash<QString, DesktopEntry> all;
    for (const QString &dir : dataDirs()) {
        const QString apps = dir + QStringLiteral("/applications");
        core::FolderWalker walker(apps);
        walker.setVisitor([&](const core::WalkEntry &e) {
            if (e.isDir() || !QByteArrayView(e.name).endsWith(".desktop"))
                return core::FolderWalker::Continue;
            // A link to an entry counts as the entry.
            struct stat target;
            // fstatat with flag 0 follows links, so a link counts only if it ends at a regular
            // file.
            if (!e.isFile() && !(::fstatat(e.dirFd, e.name, &target, 0) == 0 && S_ISREG(target.st_mode)))
                return core::FolderWalker::Continue;
            const QString file = e.path();
            // The ID is the path below applications with '/' turned into '-', e.g.
            // applications/kde/foo.desktop gives kde-foo.desktop.
            QString id = file.mid(apps.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // XDG_DATA_HOME comes first in dataDirs, so a user's entry hides a system entry with
            // the same ID.
            if (!all.contains(id)) {
                all.insert(id, readEntry(file, id));
                if (order)
                    *order << id;
            }
            return core::FolderWalker::Continue;
        });
        walker.run();
    }
    return all;
}

QStringList mimeAppsFiles()
{
    // Order: the user's config file, then each config folder, then each data folder's applications
    // folder.
    QStringList files{configHome() + QStringLiteral("/mimeapps.list")};
    for (const QString &d : envList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        files << d + QStringLiteral("/mimeapps.list");
    for (const QString &d : dataDirs())
        files << d + QStringLiteral("/applications/mimeapps.list");
    return files;
}

} // namespace

QStringList dataDirs()
{
    // The user's data folder comes first, then the system ones; removeDuplicates keeps the first
    // place a folder appears.
    QStringList dirs{envOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs << envList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    dirs.removeDuplicates();
    return dirs;
}

QString configHome()
{
    return envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

DesktopEntry readEntry(const QString &file, const QString &id)
{
    // A missing file or a missing [Desktop Entry] group gives an entry with only id and file set.
    DesktopEntry e;
    e.id = id;
    e.file = file;
    const auto groups = readGroups(file);
    const auto it = groups.constFind(QStringLiteral("Desktop Entry"));
    if (it == groups.constEnd())
        return e;
    QString type;
    for (const auto &[key, value] : *it) {
        // Keys are compared exactly, so localized variants such as Name[de] are ignored.
        if (key == QLatin1String("Name"))
            e.name = unescapeValue(value);
        else if (key == QLatin1String("Exec"))
            e.exec = unescapeValue(value);
        else if (key == QLatin1String("Icon"))
            e.icon = unescapeValue(value);
        else if (key == QLatin1String("TryExec"))
            e.tryExec = unescapeValue(value);
        else if (key == QLatin1String("Terminal"))
            e.terminal = value == QLatin1String("true");
        else if (key == QLatin1String("Hidden"))
            e.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("NoDisplay"))
            e.noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("MimeType"))
            e.mimeTypes = splitList(value);
        else if (key == QLatin1String("Type"))
            type = value;
    }
    // Any Type other than Application, or no Type at all, leaves the entry without a command.
    if (type != QLatin1String("Application"))
        e.exec.clear();
    if (e.name.isEmpty())
        e.name = QFileInfo(file).completeBaseName();
    return e;
}

DesktopEntry findEntry(const QString &id)
{
    // Each data folder is tried in order and the first match wins. Within a folder the ID is tried
    // as a file name first, then with one '-' at a time turned into '/', e.g. kde-org-x.desktop
    // tries kde/org-x.desktop, then kde-org/x.desktop.
    for (const QString &dir : dataDirs()) {
        // "a-b-c.desktop" may live at applications/a/b-c.desktop and so on.
        const QString apps = dir + QStringLiteral("/applications/");
        QString rel = id;
        if (QFileInfo::exists(apps + rel))
            return readEntry(apps + rel, id);
        for (qsizetype i = 0; i < rel.size(); ++i) {
            if (rel[i] != QLatin1Char('-'))
                continue;
            QString candidate = rel;
            candidate[i] = QLatin1Char('/');
            if (QFileInfo::exists(apps + candidate))
                return readEntry(apps + candidate, id);
        }
    }
    return {};
}

QList<DesktopEntry> entriesFor(const QString &mimeType)
{
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForName(mimeType);
    // The list holds the canonical name, then its aliases and all its ancestor types, so entries
    // for a parent type such as text/plain are also offered.
    QStringList types{mt.isValid() ? mt.name() : mimeType};
    if (mt.isValid()) {
        types << mt.aliases();
        types << mt.allAncestors();
    }
    types.removeDuplicates();

    QStringList order;
    // For each type, ids are gathered from mimeapps.list defaults and additions, then
    // mimeinfo.cache, then entries that declare the type. removeDuplicates keeps each id's first
    // place, so this order is the ranking.
    const QHash<QString, DesktopEntry> all = allEntries(&order);
    QStringList removed, ids;
    for (const QString &type : types) {
        for (const QString &file : mimeAppsFiles()) {
            const auto groups = readGroups(file);
            // Removals are collected across all types and all files and are applied at the end,
            // whichever list added the id.
            for (const auto &[k, v] : groups.value(QStringLiteral("Removed Associations")))
                if (k == type)
                    removed << splitList(v);
            for (const char *g : {"Default Applications", "Added Associations"})
                for (const auto &[k, v] : groups.value(QLatin1String(g)))
                    if (k == type)
                        ids << splitList(v);
        }
        for (const QString &dir : dataDirs()) {
            const auto cache = readGroups(dir + QStringLiteral("/applications/mimeinfo.cache"));
            for (const auto &[k, v] : cache.value(QStringLiteral("MIME Cache")))
                if (k == type)
                    ids << splitList(v);
        }
        for (const QString &id : order)
            if (all.value(id).mimeTypes.contains(type))
                ids << id;
    }
    ids.removeDuplicates();
    QList<DesktopEntry> out;
    for (const QString &id : ids) {
        if (removed.contains(id) || !all.contains(id))
            continue;
        const DesktopEntry &e = all[id];
        // Entries that are not valid, or whose TryExec program cannot be found, are left out.
        if (!e.isValid() || (!e.tryExec.isEmpty() && !programExists(e.tryExec)))
            continue;
        out << e;
    }
    return out;
}

QString defaultFor(const QString &mimeType)
{
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForName(mimeType);
    const QString name = mt.isValid() ? mt.name() : mimeType;
    // Only the canonical name is matched, not aliases or parent types. The first listed id that
    // findEntry resolves wins, going through the files in mimeAppsFiles order.
    for (const QString &file : mimeAppsFiles())
        for (const auto &[k, v] : readGroups(file).value(QStringLiteral("Default Applications")))
            if (k == name)
                for (const QString &id : splitList(v))
                    if (findEntry(id).isValid())
                        return id;
    return {};
}

bool splitExec(const QString &exec, QStringList *args)
{
    args->clear();
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                *args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = inArg = true;
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec[++i];
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return false;
    if (inArg)
        *args << current;
    return true;
}

QStringList execArguments(const DesktopEntry &entry, const QStringList &files)
{
    QStringList words;
    if (!splitExec(entry.exec, &words) || words.isEmpty())
        return {};
    QStringList out;
    bool tookFiles = false;
    for (const QString &w : words) {
        // As a whole word, %f or %u gives only the first file and drops out when there are none,
        // while %F or %U gives every file as its own argument.
        if (w == QLatin1String("%f") || w == QLatin1String("%u")) {
            if (!files.isEmpty())
                out << files.first();
            tookFiles = true;
        } else if (w == QLatin1String("%F") || w == QLatin1String("%U")) {
            out << files;
            tookFiles = true;
        } else if (w == QLatin1String("%i")) {
            if (!entry.icon.isEmpty())
                out << QStringLiteral("--icon") << entry.icon;
        } else {
            // Field codes inside a word: the value is put in place, the word stays one argument.
            QString arg;
            bool dropped = false;
            for (qsizetype i = 0; i < w.size(); ++i) {
                if (w[i] != QLatin1Char('%') || i + 1 >= w.size()) {
                    arg += w[i];
                    continue;
                }
                const QChar code = w[++i];
                switch (code.unicode()) {
                case '%':
                    arg += QLatin1Char('%');
                    break;
                case 'f':
                case 'u':
                case 'F':
                case 'U':
                    arg += files.value(0);
                    tookFiles = true;
                    break;
                case 'c':
                    arg += entry.name;
                    break;
                case 'k':
                    arg += entry.file;
                    break;
                case 'i':
                    arg += entry.icon;
                    break;
                default:
                    dropped = true;
                    break; // deprecated codes expand to nothing
                }
            }
            if (!arg.isEmpty() || !dropped)
                out << arg;
        }
    }
    // When no field code took the files, they are appended after the command's own words.
    if (!tookFiles)
        out << files;
    return out;
}

// Each argument as the bytes core::encodePath gives it: a file name that is not UTF-8 reaches
// the program as it is on disk, where QProcess would pass a lossy recoding of it.
bool startDetached(const QString &program, const QStringList &args, const QString &folder)
{
    // argv's pointers point into bytes, which is filled completely first and not touched again, so
    // they stay valid up to the exec.
    std::vector<QByteArray> bytes{core::encodePath(program)};
    for (const QString &a : args)
        bytes.push_back(core::encodePath(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = core::encodePath(folder);
    int report[2];
    // O_CLOEXEC makes a successful exec close the write end, so the parent reads end of file; a
    // failed exec writes errno into the pipe instead.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    // Only async-signal-safe calls between fork and exec.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // The middle child exits at once, with 0 if the grandchild was made and 1 if not, so
        // waitpid below returns quickly and the program is not left as a child of this process.
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        int e = 0;
        // If chdir fails, execvp is skipped and chdir's errno is the one reported.
        if (::chdir(dir.constData()) == 0)
            ::execvp(argv[0], argv.data());
        e = errno;
        [[maybe_unused]] const ssize_t w = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    if (child > 0)
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    // The report pipe closes on a successful exec; an error number comes through it otherwise.
    int e = 0;
    ssize_t n;
    // The parent closed its write end above, so this read ends once every remaining copy is closed
    // by exec or exit.
    while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Success needs the middle child to have exited with 0 and no full error number in the pipe;
    // e.g. a program that cannot be found sends ENOENT, which gives false.
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && n != ssize_t(sizeof e);
}

bool openPath(const QString &path)
{
    const QByteArray bytes = core::encodePath(path);
    struct stat st;
    // A regular file the user may execute is run directly in its own folder; anything else, or a
    // failed start, goes to the desktop's opener as a file URI.
    if (::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(bytes.constData(), X_OK) == 0 && startDetached(path, {}, core::folderOf(path)))
        return true;
    // Built from the bytes: QUrl::fromLocalFile would re-encode a lossy decoding of the name.
    return QDesktopServices::openUrl(QUrl::fromEncoded(fileUri(path), QUrl::StrictMode));
}

bool launch(const DesktopEntry &entry, const QStringList &files, QString *error)
{
    QStringList args = execArguments(entry, files);
    if (args.isEmpty()) {
        if (error)
            *error = QStringLiteral("The command \"%1\" cannot be used.").arg(entry.exec);
        return false;
    }
    // Terminal entries are wrapped as x-terminal-emulator -e followed by the command; when that
    // program cannot be found they run unwrapped.
    if (entry.terminal) {
        const QString term = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (!term.isEmpty())
            args = QStringList{term, QStringLiteral("-e")} + args;
    }
    const QString program = args.takeFirst();
    // The working folder is the first file's folder, or the home folder when there are no files.
    const QString folder = files.isEmpty() ? QDir::homePath() : core::folderOf(files.first());
    if (!startDetached(program, args, folder)) {
        if (error)
            *error = QStringLiteral("Unable to run \"%1\".").arg(program);
        return false;
    }
    return true;
}

bool setDefault(const QString &mimeType, const QString &id, QString *error)
{
    const QString dir = configHome();
    const QString file = dir + QStringLiteral("/mimeapps.list");
    // The file is edited as a list of lines and written back whole; a missing or unreadable file
    // starts from empty, so other lines and comments are kept.
    QStringList lines;
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            QTextStream in(&f);
            while (!in.atEnd())
                lines << in.readLine();
        }
    }
    // Sets key=value in a group, keeping the other lines; for Added Associations the id
    // goes first in the list.
    auto put = [&lines, &mimeType, &id](const QString &group, bool prepend) {
        // If a header appears more than once, the last one is used.
        qsizetype header = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].trimmed() == QLatin1Char('[') + group + QLatin1Char(']'))
                header = i;
        if (header < 0) {
            // A missing group is appended after a blank line, unless the file already ends with a
            // blank line or is empty.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + group + QLatin1Char(']')
                  << mimeType + QLatin1Char('=') + id + QLatin1Char(';');
            return;
        }
        qsizetype end = header + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
            ++end;
        // Only the first line for mimeType in the group is rewritten. Default Applications becomes
        // just the id; Added Associations moves the id to the front, e.g. "a;id;b" becomes
        // "id;a;b;".
        for (qsizetype i = header + 1; i < end; ++i) {
            const QString l = lines[i].trimmed();
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            if (eq <= 0 || l.left(eq).trimmed() != mimeType)
                continue;
            QStringList ids{id};
            if (prepend)
                for (const QString &other : splitList(l.mid(eq + 1)))
                    if (other != id)
                        ids << other;
            lines[i] = mimeType + QLatin1Char('=') + ids.join(QLatin1Char(';')) + QLatin1Char(';');
            return;
        }
        qsizetype at = end;
        // A new key goes after the group's last non-blank line, so the blank lines before the next
        // header stay in place.
        while (at > header + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, mimeType + QLatin1Char('=') + id + QLatin1Char(';'));
    };
    put(QStringLiteral("Default Applications"), false);
    put(QStringLiteral("Added Associations"), true);

    QDir().mkpath(dir);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    // rules: text, not a path (mimeapps.list is UTF-8)
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Until commit succeeds, the old file stays as it was.
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

QString addCommandEntry(const QString &command, const QString &mimeType, QString *error)
{
    QStringList words;
    if (!splitExec(command, &words) || words.isEmpty()) {
        if (error)
            *error = QStringLiteral("The command \"%1\" cannot be used.").arg(command);
        return {};
    }
    // The entry goes into the user's data folder, which is always first in dataDirs.
    const QString apps = dataDirs().first() + QStringLiteral("/applications");
    // The id uses the first 12 hex digits of the command's SHA-1, so the same command always gets
    // the same file name and writing it again replaces that file.
    const QString id =
        QStringLiteral("quorvane-%1.desktop")
            .arg(QString::fromLatin1(
                // rules: text, not a path (hashed for an id)
                QCryptographicHash::hash(command.toUtf8(), QCryptographicHash::Sha1).toHex().left(12)));
    QString exec = command;
    // Backslashes are doubled and newlines written as \n, so readEntry's unescapeValue gives the
    // command back as it was typed.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QDir().mkpath(apps);
    QSaveFile f(apps + QLatin1Char('/') + id);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    // Name is the file name of the first word, e.g. "/usr/bin/gimp -n" gives gimp; NoDisplay=true
    // marks the entry as hidden.
    const QString text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nNoDisplay=true\n"
                       "MimeType=%3;\n")
            .arg(QFileInfo(words.first()).fileName(), exec, mimeType);
    // rules: text, not a path (a desktop entry is UTF-8)
    f.write(text.toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return id;
}

} // namespace desktop
