#pragma once
// Starting programs the way the Run box, the Tools commands and the user tools do: without a
// shell, a bare program name looked up in the folders of $PATH only (never in the folder being
// browsed), a path with a "/" taken on purpose, and the user's shell as the Run box's fallback.
#include <QString>
#include <QStringList>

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

// The Run box's line: the program is the text before the first space, the parameters the rest,
// split by the desktop-entry quoting rules and started in `folder`. When that fails, the whole
// line runs with userShell() -c in `folder`, which then becomes `*workingFolder`. False when
// neither started.
bool runCommandLine(const QString &line, const QString &folder, QString *workingFolder);

// Whether a line that ran is put on top of the history: when it differs from the first item
// (an empty history counts as different); an empty line never is.
bool addsToHistory(const QStringList &history, const QString &line);

// Starts a user tool's command: a command that names an existing item (a path with spaces picked
// with Browse) is opened as it stands, without parameters; otherwise it is split by the
// desktop-entry quoting rules into program and arguments. Runs in `folder`.
bool startUserToolCommand(const QString &command, const QString &folder);

} // namespace tools
