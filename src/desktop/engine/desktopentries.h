#pragma once
// Desktop entries and the default applications of MIME types: the applications/*.desktop
// files and mimeinfo.cache of the XDG data folders, mimeapps.list, and starting an entry.
#include <QList>
#include <QStringList>

namespace desktop {

struct DesktopEntry
{
    QString id;   // desktop file ID: "org.gnome.gedit.desktop"
    QString file; // where it was read from
    QString name;
    QString exec;
    QString icon;
    QString tryExec;
    bool terminal = false;
    bool hidden = false;
    bool noDisplay = false;
    QStringList mimeTypes;

    bool isValid() const { return !exec.isEmpty() && !hidden; }
};

// $XDG_DATA_HOME then $XDG_DATA_DIRS (with the freedesktop defaults), most important first.
QStringList dataDirs();
// $XDG_CONFIG_HOME (default ~/.config).
QString configHome();

// Reads the [Desktop Entry] group of a .desktop file; an invalid entry when it is none.
DesktopEntry readEntry(const QString &file, const QString &id);
// Finds a desktop file ID in the data folders.
DesktopEntry findEntry(const QString &id);
// The applications for `mimeType` and its parent types, the most specific first, each
// once; entries that are hidden, not applications or whose TryExec is missing are left out.
QList<DesktopEntry> entriesFor(const QString &mimeType);
// The default application's ID recorded in the mimeapps.list files, or empty.
QString defaultFor(const QString &mimeType);

// Splits an Exec value into arguments by the desktop entry rules (quotes, backslashes).
// Returns false when the quoting is broken.
bool splitExec(const QString &exec, QStringList *args);
// The argument vector that opens `files` with the entry: field codes replaced, the files
// passed as separate arguments (never through a shell). Empty when the line is unusable.
QStringList execArguments(const DesktopEntry &entry, const QStringList &files);
// Starts the entry on `files`; false when nothing could be started.
bool launch(const DesktopEntry &entry, const QStringList &files, QString *error = nullptr);

// Starts `program` (a path, or a name found in $PATH by execvp) with `args` in `folder`, detached
// (a session of its own, reaped by init), never through a shell. False when nothing started.
bool startDetached(const QString &program, const QStringList &args, const QString &folder);

// Opens a file as the shell does: an executable regular file is started as a process in its
// folder, anything else goes to the desktop's associated program as a file:// address. Both
// carry the name's exact bytes, also when they are not UTF-8. False when nothing started.
bool openPath(const QString &path);

// Records `id` as the default for `mimeType` in $XDG_CONFIG_HOME/mimeapps.list, keeping
// every other line of the file. Written atomically.
bool setDefault(const QString &mimeType, const QString &id, QString *error = nullptr);
// Makes a hidden desktop entry for a command the user typed, so it can be the default.
// Returns its ID, or empty.
QString addCommandEntry(const QString &command, const QString &mimeType, QString *error = nullptr);

} // namespace desktop
