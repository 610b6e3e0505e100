#include "tools/engine/launcher.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "desktop/engine/desktopentries.h"

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

bool isExecutableFile(const QString &path)
{
    const QByteArray bytes = core::encodePath(path);
    struct stat st;
    return ::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(bytes.constData(), X_OK) == 0;
}

bool exists(const QString &path)
{
    struct stat st;
    return ::stat(core::encodePath(path).constData(), &st) == 0;
}

QString absoluteIn(const QString &folder, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')) || folder.isEmpty())
        return path;
    return core::joinPath(folder, path);
}

} // namespace

QString findInPath(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = core::decodePath(qgetenv("PATH"));
    for (const QString &dir : path.split(QLatin1Char(':'))) {
        if (!dir.startsWith(QLatin1Char('/')))
            continue;
        const QString candidate = core::joinPath(dir, name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

QString firstAvailable(const QStringList &candidates)
{
    for (const QString &c : candidates) {
        const QString found = findInPath(c);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString userShell()
{
    const QString shell = core::decodePath(qgetenv("SHELL"));
    if (shell.startsWith(QLatin1Char('/')) && isExecutableFile(shell))
        return shell;
    return QStringLiteral("/bin/sh");
}

bool startProgram(const QString &program, const QStringList &args, const QString &folder)
{
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/'))) {
        const QString path = absoluteIn(folder, program);
        if (isExecutableFile(path))
            return desktop::startDetached(path, args, folder);
        return exists(path) && desktop::openPath(path);
    }
    const QString found = findInPath(program);
    return !found.isEmpty() && desktop::startDetached(found, args, folder);
}

bool runCommandLine(const QString &line, const QString &folder, QString *workingFolder)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString program = space < 0 ? line : line.left(space);
    const QString parameters = space < 0 ? QString() : line.mid(space + 1);
    QStringList args;
    if (desktop::splitExec(parameters, &args) && startProgram(program, args, folder))
        return true;
    // The fallback runs the whole line with the shell in the folder, as a command prompt would.
    struct stat st;
    if (folder.isEmpty() || ::stat(core::encodePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (workingFolder)
        *workingFolder = folder;
    return desktop::startDetached(userShell(), {QStringLiteral("-c"), line}, folder);
}

bool addsToHistory(const QStringList &history, const QString &line)
{
    return !line.isEmpty() && (history.isEmpty() || history.first() != line);
}

bool startUserToolCommand(const QString &command, const QString &folder)
{
    if (command.startsWith(QLatin1Char('/')) && exists(command)) {
        if (isExecutableFile(command))
            return desktop::startDetached(command, {}, folder);
        return desktop::openPath(command);
    }
    QStringList words;
    if (!desktop::splitExec(command, &words) || words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    return startProgram(program, words, folder);
}

} // namespace tools
