#pragma once
// Starting programs the way the Run box, the Tools commands and the user tools do: without a
// shell, a bare program name looked up in the folders of $PATH only (never in the folder being
// browsed), a path with a "/" taken on purpose, and the user's shell as the Run box's fallback.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace tools {

// The executable regular file `name` (no "/") names in the absolute folders of $PATH, or empty.
// Empty and relative entries of $PATH (which would mean the current folder) are skipped.
QString findInPath(const QString &name);

// The first of `candidates` found by findInPath, or empty.
QString firstAvailable(const QStringList &candidates);

// The user's shell: $SHELL when it is an absolute path to an executable, else /bin/sh.
QString userShell();

// Starts a program with `args` in `folder`. `program` with a "/" is a path (relative ones taken
// from `folder`): an executable file is started, any other existing item is opened with the
// desktop's associated program (`args` then play no part). A bare name is looked up with
// findInPath. False when nothing could be started.
bool startProgram(const QString &program, const QStringList &args, const QString &folder);

// The absolute entries of a $PATH value: an empty or relative entry would look in whatever
// folder a program runs in. When none is left, the system's standard utility path.
QByteArray cleanedPath(const QByteArray &path);

// How long the shell fallback may run and still be found unable to run its line.
inline constexpr int ShellVerdictMs = 5000;

// The Run box's line: the program is the text before the first space, the parameters the rest,
// split by the desktop-entry quoting rules and started in `folder`. When that fails, the whole
// line runs with userShell() -c in `folder` (which then becomes `*workingFolder`), with only the
// absolute entries of $PATH. `done` is called once, on `context`'s thread and only while
// `context` lives, with whether the line ran: at once when the program started or nothing could
// start; for the shell, when it ends (its statuses 126 and 127 say it found nothing it could
// run) or when it has run for `verdictMs`, whichever comes first. The shell is never waited for
// on the calling thread.
void runCommandLine(const QString &line, const QString &folder, QString *workingFolder, QObject *context,
                    std::function<void(bool ran)> done, int verdictMs = ShellVerdictMs);

// Whether a line that ran is put on top of the history: when it differs from the first item
// (an empty history counts as different); an empty line never is.
bool addsToHistory(const QStringList &history, const QString &line);

// What a user tool's field codes stand for.
struct ToolContext
{
    QStringList items; // the selected items: full paths, decoded losslessly
    QString folder;    // the folder shown
    QString name;      // the tool's description
};

// Whether a user tool's command holds field codes (any "%"): it then follows the desktop-entry
// Exec rules.
bool hasFieldCodes(const QString &command);

// The argument vectors (program first) a command with field codes starts, by the desktop-entry
// Exec rules: the command is split by its quoting first, then each code is replaced within its
// word, so an item's name is always one argument, whatever it holds. %F and %U (words of their
// own) become every item, as paths or file URIs; %f and %u one item, the command then starting
// once per item; %d the folder shown; %c the tool's name; %% a "%". Codes of no use here (%i,
// %k and the deprecated ones) expand to nothing; a code with nothing to stand for leaves no
// argument behind. Empty when the command cannot be used: broken quoting, a code the rules do not
// know, %F or %U inside a word, more than one of %f %u %F %U, or no program left.
std::optional<QList<QStringList>> expandFieldCodes(const QString &command, const ToolContext &context);

// Starts a user tool's command in `folder`. A command without field codes naming an existing
// item (a path with spaces picked with Browse) is opened as it stands, without parameters;
// otherwise it is split by the desktop-entry quoting rules into program and arguments, and with
// field codes expanded as expandFieldCodes says (never through a shell). False when the command
// cannot be used or a start failed.
bool startUserToolCommand(const QString &command, const QString &folder, const ToolContext &context = {});

} // namespace tools
