/*
 * Starts programs without a shell wherever it can. A bare name is looked up only in the absolute
 * folders of $PATH; a path with a slash is run when it is executable and opened with the desktop
 * helpers otherwise. runCommandLine tries that first. When it fails, the whole line runs with the
 * user's shell, forked here as our own child and handed to a ShellWatch, which reports through the
 * event loop of `context`'s thread whether the line ran. User tool commands are split by the
 * desktop-entry rules, expanded into one or more argument vectors when they hold field codes, and
 * each vector is started by startProgram.
 */
#include "tools/engine/launcher.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "desktop/engine/desktopentries.h"
#include "desktop/engine/fileclipboard.h"

#include <QDir>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace tools {

namespace {

// stat follows symbolic links, so a link to an executable counts. A directory fails S_ISREG even
// when it has its execute bit set.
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

// An absolute path, or any path when there is no folder, is returned unchanged, so a relative path
// is then resolved against the process's current folder.
QString absoluteIn(const QString &folder, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')) || folder.isEmpty())
        return path;
    return core::joinPath(folder, path);
}

// Starts `program` (an absolute path) with `args` in `folder`, in a session of its own, with our
// environment but $PATH cleaned. It stays our child, so that its exit status can be read.
// The child's pid, or -1 when it could not be started (exec and chdir errors come back through
// a pipe closed by a successful exec).
pid_t startWatchedChild(const QString &program, const QStringList &args, const QString &folder)
{
    // Every string is built before fork, because between fork and exec the child may make only
    // async-signal-safe calls, and allocating memory is not one of them.
    std::vector<QByteArray> argBytes{core::encodePath(program)};
    for (const QString &a : args)
        argBytes.push_back(core::encodePath(a));
    // argv points into the byte arrays held by argBytes, so argBytes must stay unchanged and alive
    // until execve.
    std::vector<char *> argv;
    for (QByteArray &b : argBytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    // Each inherited PATH entry is dropped and one cleaned PATH is appended, so the child sees
    // exactly one PATH.
    for (char **e = environ; e && *e; ++e)
        if (::strncmp(*e, "PATH=", 5) != 0)
            envBytes.emplace_back(*e);
    envBytes.push_back("PATH=" + cleanedPath(qgetenv("PATH")));
    std::vector<char *> envp;
    for (QByteArray &b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);
    const QByteArray dir = core::encodePath(folder);

    int report[2];
    // O_CLOEXEC closes the write end on a successful execve, so the parent's read sees end of
    // file; on failure the child writes errno first.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    // Only async-signal-safe calls between fork and exec.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        int e = 0;
        // If chdir fails, execve is skipped and chdir's errno is reported; if execve returns at
        // all, it failed and its errno is reported.
        if (::chdir(dir.constData()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        e = errno;
        [[maybe_unused]] const ssize_t w = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    // n stays 0 when exec closed the pipe with nothing written, and that is the success case.
    int e = 0;
    ssize_t n = 0;
    if (child > 0)
        while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
        }
    ::close(report[0]);
    // A full errno arrived, so the child is about to exit with 127; it is reaped here at once so
    // no zombie is left, and the caller gets -1.
    if (child > 0 && n == ssize_t(sizeof e)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    // When fork failed, child is already -1, which callers take as not started.
    return child;
}

// Watches a started shell from the thread's event loop: tells whether its line ran once the
// shell ends or the verdict time has passed, then stays until the shell ends to reap it.
class ShellWatch : public QObject
{
public:
    // The watch is a child object of `context`, so destroying the context deletes the watch with
    // its notifier and timers, and done is not called after that.
    ShellWatch(pid_t pid, QObject *context, std::function<void(bool)> done, int verdictMs)
        : QObject(context), m_pid(pid), m_done(std::move(done))
    {
        // A pidfd becomes readable when the process ends, which wakes check() through the notifier
        // without any polling.
        m_fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_fd >= 0) {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &ShellWatch::check);
        } else { // a kernel without pidfd: look now and then
            m_poll = new QTimer(this);
            connect(m_poll, &QTimer::timeout, this, &ShellWatch::check);
            m_poll->start(100);
        }
        // Once verdictMs has passed the line counts as ran. tell() calls done only once, so the
        // shell's later exit does not report again, but check() still reaps it.
        QTimer::singleShot(verdictMs, this, [this] { tell(true); });
    }
    ~ShellWatch() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void check()
    {
        int status = 0;
        // A result of 0 means the shell is still running, and EINTR also means try again later.
        // Any other result, the pid or an error, ends the watch.
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR))
            return;
        // Shells exit with 126 when a command cannot be executed and 127 when it is not found. For
        // example, sh -c nosuchprog exits with 127 and gives done(false); any other exit, or death
        // by a signal, counts as ran.
        const bool couldNotRun =
            r == m_pid && WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
        // No more wake-ups for a reaped child.
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_poll)
            m_poll->stop();
        tell(!couldNotRun);
        // deleteLater is used because check() runs inside a signal of the notifier or the timer,
        // both owned by this object.
        deleteLater();
    }
    void tell(bool ran)
    {
        // m_done is empty after the first call, which makes tell() harmless when both the verdict
        // timer and check() reach it.
        if (!m_done)
            return;
        // The callback is moved to a local before it runs, so it stays alive even if running it
        // destroys this object.
        const std::function<void(bool)> done = std::move(m_done);
        m_done = nullptr;
        done(ran);
    }

    pid_t m_pid;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    std::function<void(bool)> m_done;
};

} // namespace

QByteArray cleanedPath(const QByteArray &path)
{
    QList<QByteArray> kept;
    // Only entries starting with '/' are kept, in their order. For example, "/usr/bin::bin:/bin"
    // gives "/usr/bin:/bin".
    for (const QByteArray &dir : path.split(':'))
        if (dir.startsWith('/'))
            kept << dir;
    if (!kept.isEmpty())
        return kept.join(':');
    // Asked with no buffer, confstr returns the size needed including the NUL; 0 means there is no
    // value, and the fixed fallback is used.
    const size_t size = ::confstr(_CS_PATH, nullptr, 0);
    QByteArray standard(qsizetype(size), '\0');
    if (size == 0 || ::confstr(_CS_PATH, standard.data(), size) == 0)
        return QByteArrayLiteral("/usr/bin:/bin");
    standard.chop(1); // the terminating NUL
    return standard;
}

QString findInPath(const QString &name)
{
    // A name with a slash is a path, not something to search for; an empty name finds nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = core::decodePath(qgetenv("PATH"));
    for (const QString &dir : path.split(QLatin1Char(':'))) {
        // Empty and relative entries would search the current folder, so they are skipped.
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
    // A slash makes program a path, and a relative path is joined to folder.
    if (program.contains(QLatin1Char('/'))) {
        const QString path = absoluteIn(folder, program);
        if (isExecutableFile(path))
            return desktop::startDetached(path, args, folder);
        // An existing item that is not executable is opened with its associated program, and args
        // are dropped.
        return exists(path) && desktop::openPath(path);
    }
    const QString found = findInPath(program);
    return !found.isEmpty() && desktop::startDetached(found, args, folder);
}

void runCommandLine(const QString &line, const QString &folder, QString *workingFolder, QObject *context,
                    std::function<void(bool ran)> done, int verdictMs)
{
    // Only the first space splits the line: "ls -l /tmp" gives the program "ls" and the parameters
    // "-l /tmp".
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString program = space < 0 ? line : line.left(space);
    const QString parameters = space < 0 ? QString() : line.mid(space + 1);
    QStringList args;
    if (desktop::splitExec(parameters, &args) && startProgram(program, args, folder)) {
        done(true);
        return;
    }
    // The fallback runs the whole line with the shell in the folder, as a command prompt would.
    struct stat st;
    // The shell is tried only when folder names an existing directory.
    if (folder.isEmpty() || ::stat(core::encodePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        done(false);
        return;
    }
    if (workingFolder)
        *workingFolder = folder;
    // The shell gets the whole line as a single -c argument, so the shell's own quoting and
    // operators apply to it.
    const pid_t shell = startWatchedChild(userShell(), {QStringLiteral("-c"), line}, folder);
    if (shell < 0) {
        done(false);
        return;
    }
    // Owned by context; check() deletes it once the shell has been reaped.
    new ShellWatch(shell, context, std::move(done), verdictMs);
}

bool addsToHistory(const QStringList &history, const QString &line)
{
    // Only the first item is compared, so a line that repeats one further down the history is
    // still added.
    return !line.isEmpty() && (history.isEmpty() || history.first() != line);
}

bool hasFieldCodes(const QString &command)
{
    return command.contains(QLatin1Char('%'));
}

std::optional<QList<QStringList>> expandFieldCodes(const QString &command, const ToolContext &context)
{
    QStringList words;
    if (!desktop::splitExec(command, &words) || words.isEmpty())
        return std::nullopt;
    // Check every code first: the rules refuse a command with an unknown one as a whole.
    static const QString known = QStringLiteral("fFuUdDnNvmick%");
    // fileCodes counts %f, %u, %F and %U across all words; more than one refuses the command.
    int fileCodes = 0;
    bool onePerItem = false;
    for (const QString &w : std::as_const(words)) {
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w[i] != QLatin1Char('%'))
                continue;
            // A % at the end of a word has no code after it and refuses the command.
            const QChar code = i + 1 < w.size() ? w[i + 1] : QChar();
            if (code.isNull() || !known.contains(code))
                return std::nullopt;
            // Skipping the code letter keeps %% from starting another code: "%%f" is checked as
            // one %% followed by a plain f.
            ++i;
            if (QStringLiteral("fFuU").contains(code))
                ++fileCodes;
            // %F and %U must make up a whole word, which then has exactly two characters; "x%F" is
            // refused.
            if ((code == QLatin1Char('F') || code == QLatin1Char('U')) && w.size() != 2)
                return std::nullopt;
            onePerItem = onePerItem || code == QLatin1Char('f') || code == QLatin1Char('u');
        }
    }
    if (fileCodes > 1)
        return std::nullopt;

    auto uriOf = [](const QString &path) { return QString::fromLatin1(desktop::fileUri(path)); };
    auto argvFor = [&](const QString *item) -> QStringList {
        QStringList argv;
        for (const QString &w : std::as_const(words)) {
            // A whole-word %F adds one argument for each item, or none when there are no items.
            if (w == QLatin1String("%F")) {
                argv << context.items;
                continue;
            }
            if (w == QLatin1String("%U")) {
                for (const QString &path : context.items)
                    argv << uriOf(path);
                continue;
            }
            QString arg;
            bool emptied = false; // a code put nothing in
            for (qsizetype i = 0; i < w.size(); ++i) {
                if (w[i] != QLatin1Char('%')) {
                    arg += w[i];
                    continue;
                }
                QString value;
                // The checking loop has already made sure that a known code letter follows every
                // %, so w[++i] stays in range.
                switch (w[++i].unicode()) {
                case '%':
                    value = QStringLiteral("%");
                    break;
                case 'f':
                    value = item ? *item : QString();
                    break;
                case 'u':
                    value = item ? uriOf(*item) : QString();
                    break;
                case 'd':
                    value = context.folder;
                    break;
                case 'c':
                    value = context.name;
                    break;
                default: // no icon, no desktop file, the deprecated codes
                    break;
                }
                emptied = emptied || value.isEmpty();
                arg += value;
            }
            // A word is dropped only when it is empty because a code gave nothing, so a word
            // written as empty quotes stays. For example, "%d" with no folder gives no argument,
            // while "x%d" gives "x".
            if (!arg.isEmpty() || !emptied)
                argv << arg;
        }
        return argv;
    };

    QList<QStringList> starts;
    // With %f or %u there is one vector for each item; with no items there is a single vector in
    // which those codes give nothing.
    if (onePerItem && !context.items.isEmpty()) {
        for (const QString &item : context.items)
            starts << argvFor(&item);
    } else {
        starts << argvFor(nullptr);
    }
    // A start with no program refuses the whole command, for example a command of just "%f" when
    // there are no items.
    for (const QStringList &argv : std::as_const(starts))
        if (argv.isEmpty() || argv.first().isEmpty())
            return std::nullopt;
    return starts;
}

bool startUserToolCommand(const QString &command, const QString &folder, const ToolContext &context)
{
    const bool codes = hasFieldCodes(command);
    // An absolute path to an existing item is opened as it stands, even when it holds a %.
    if (command.startsWith(QLatin1Char('/')) && exists(command)) {
        if (isExecutableFile(command))
            return desktop::startDetached(command, {}, folder);
        return desktop::openPath(command);
    }
    QList<QStringList> starts;
    if (codes) {
        const std::optional<QList<QStringList>> expanded = expandFieldCodes(command, context);
        if (!expanded)
            return false;
        starts = *expanded;
    } else {
        QStringList words;
        if (!desktop::splitExec(command, &words) || words.isEmpty())
            return false;
        starts << words;
    }
    bool all = true;
    // Each vector is copied, so takeFirst can remove the program from it.
    for (QStringList argv : std::as_const(starts)) {
        const QString program = argv.takeFirst();
        // startProgram is called before the && so every start is tried even after one has failed;
        // the result is false if any of them failed.
        all = startProgram(program, argv, folder) && all;
    }
    return all;
}

} // namespace tools
