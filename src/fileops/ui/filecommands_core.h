#pragma once
// The file commands of the main window, their popup menu for selected items and the list
// popup's Paste and New, working on the active explorer window.
#include "fileops/engine/fileoperation.h"
#include "fileops/engine/fileoperationjob.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class ExplorerWindow;
class QAction;
class QMenu;
namespace widgets {
class CommandHost;
}

// The main-window commands the file commands own.
struct FileActions
{
    QAction *cut, *copy, *paste, *remove, *newFolder, *newShortcut, *open, *openWith, *createShortcut,
        *rename, *properties, *destroy, *find;
};

class FileCommands : public QObject
{
    Q_OBJECT
public:
    FileCommands(widgets::CommandHost *host, const FileActions &actions);

    // Runs a file job with the progress window and the question dialogs, kept by the host's
    // running jobs while it runs (for ShellFileOperation and other blocking callers).
    fileops::FileJobRunner jobRunner() const;

    // The names New > Folder tries in turn.
    static QStringList newFolderNames();
    // Makes a new folder in `folder` by those names; on another error returns empty with
    // `tried` set to the path tried and `error` to the system's text.
    static QString createNewFolder(const QString &folder, QString *tried, QString *error);
    // "Link to <name>" beside each item, or on the desktop when its folder is not writable.
    static QList<fileops::FileJobItem> linkItems(const QStringList &paths);

    void putOnClipboard(bool cut);
    void pasteInto(const QString &folder);
    // Copies, moves or links `paths` into `folder` (a drop).
    void transfer(const QStringList &paths, const QString &folder, Qt::DropAction action);
    void deleteItems(const QStringList &paths, bool forGood);
    void newFolderInTree();
    void newFolderInList(ExplorerWindow *child);
    void renameSelected();
    void createShortcut();
    void newShortcut(const QString &folder);
    void openSelected();
    void openFolder(const QString &path);
    void openWith();
    void properties();
    void destroySelected();
    void find();
    void showItemsMenu(ExplorerWindow *child, const QPoint &globalPos);
    // The folder tree's menu (right-click, Shift+F10, the Menu key): commands on its folder only.
    void showFolderMenu(ExplorerWindow *child, const QPoint &globalPos);

    QMenu *itemsMenu() const { return m_itemsMenu; }
    // Adds what an operation did to the host's undo history (Edit > Undo).
    void recordUndo(const fileops::UndoRecord &record);
    // Connects an explorer window's popup Paste and New and its items menu (once).
    void wireChild(ExplorerWindow *child);

Q_SIGNALS:
    // A clipboard paste or delete ended (the list updates itself as the files change).
    void operationFinished(const fileops::FileJobResult &result);

private:
    // Runs a file job beside the windows; at its end the trees refresh and operationFinished says how it
    // went.
    void startJob(std::unique_ptr<fileops::FileJob> job);
    // What follows a rename in the list: the views read again, the item selected where it went.
    std::function<void(const QString &)> listRenamed(ExplorerWindow *child);
    // Hands a rename's record to recordUndo while these commands live.
    std::function<void(const fileops::UndoRecord &)> undoRecorder();
    widgets::CommandHost *m_host;
    FileActions m_actions;
    QMenu *m_itemsMenu = nullptr;
};

// Creates the file commands for a host (owned by its dialog parent), connects its actions and
// marks them available; every explorer window of the host gets its popup Paste and New, drag
// and drop and items menu.
FileCommands *wireFileCommands(widgets::CommandHost *host, const FileActions &actions);
