/*
 * Carries out the file commands of the explorer windows: cut, copy and paste through the
 * clipboard, moves, copies and links from drops, trash and delete, new folders and links, rename,
 * open, properties, destroy and find. wireFileCommands creates one FileCommands, connects the
 * host's actions to it, fills the items menu and passes each explorer window to wireChild, which
 * adds that window's own Paste and New actions and its context menus. Commands that change files
 * first ask refusedInTrash. Longer work runs as a FileJob through startFileJob, whose completion
 * callback records undo, refreshes the trees and emits operationFinished. Callbacks that outlive
 * the call hold QPointers and do nothing once their object is gone.
 */
#include "fileops/ui/filecommands_core.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "core/text/errnotext.h"
#include "core/text/utility.h"
#include "desktop/engine/desktopentries.h"
#include "desktop/engine/fileclipboard.h"
#include "desktop/engine/trashplace.h"
#include "desktop/ui/openwithdialog.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "fileops/engine/destroy.h"
#include "fileops/engine/undojournal.h"
#include "fileops/ui/filecommands_dnd.h"
#include "fileops/ui/filecommands_rename.h"
#include "fileops/ui/findwindow.h"
#include "fileops/ui/newlinkdialog.h"
#include "fileops/ui/progressdialog.h"
#include "fileops/ui/propertiesdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/commandhost.h"
#include "widgets/jobprogressdialog.h"
#include "widgets/runningjobs.h"

#include <functional>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using fileops::FileJob;
using fileops::FileOp;

namespace {

void showError(const QString &text)
{
    // Every error in this file goes through this one warning box with a single OK button.
    widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

// True, with the user told, when one of `paths` lies in a trash: what is there is only looked
// at (a trashed folder opened from the Trash); it changes through Restore and Delete only.
bool refusedInTrash(const QStringList &paths)
{
    // The trash directories are listed at most once per call, and only when some path could lie in
    // a trash at all.
    QList<desktop::TrashFolder> folders;
    bool listed = false;
    for (const QString &p : paths) {
        const QByteArray bytes = core::encodePath(p);
        // A cheap byte test on the encoded path, for example "/home/u/docs/a" is skipped at once,
        // while "/home/u/.local/share/Trash/files/x" contains "/Trash" and is checked against the
        // list.
        if (!bytes.contains("/Trash") && !bytes.contains("/.Trash"))
            continue; // no trash folder can hold it
        if (!listed) {
            folders = desktop::TrashDirectories::list();
            listed = true;
        }
        if (desktop::trashFolderHolding(bytes, folders)) {
            showError(QStringLiteral("\"%1\" is in the Trash, where nothing is changed. Restore it first.")
                          .arg(core::displayName(p)));
            return true;
        }
    }
    return false;
}

void openFile(const QString &path)
{
    // Opening uses the desktop's handler for the file; only a false return is reported.
    if (!desktop::openPath(path))
        showError(QStringLiteral("Unable to open \"%1\".").arg(core::displayName(path)));
}

} // namespace

FileCommands::FileCommands(widgets::CommandHost *host, const FileActions &actions)
    : QObject(host->dialogParent()), m_host(host), m_actions(actions)
{
    setObjectName(QStringLiteral("FileCommands"));
    // The items menu is built once here, empty, and filled by wireFileCommands.
    m_itemsMenu = new QMenu(host->dialogParent());
    m_itemsMenu->setObjectName(QStringLiteral("mnuItems"));
}

fileops::FileJobRunner FileCommands::jobRunner() const
{
    // Runs jobs with a progress window on the host's dialog parent, registered in the host's
    // running-jobs list.
    return fileops::progressJobRunner(m_host->dialogParent(), m_host->runningJobs());
}

void FileCommands::putOnClipboard(bool cut)
{
    QStringList paths = m_host->activeSelection();
    // With nothing selected, the active folder itself goes on the clipboard; with neither, the
    // clipboard is left untouched.
    if (paths.isEmpty() && !m_host->activeFolder().isEmpty())
        paths << m_host->activeFolder();
    if (paths.isEmpty())
        return;
    QApplication::clipboard()->setMimeData(desktop::encodeFileClipboard(paths, cut));
    // Paste is enabled at once because the clipboard now holds files.
    m_host->enableCommand(m_actions.paste, true);
}

void FileCommands::pasteInto(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const desktop::FileClipboardContent content =
        desktop::decodeFileClipboard(QApplication::clipboard()->mimeData());
    if (content.paths.isEmpty())
        return;
    const bool cut = content.cut;
    // A cut removes its sources, so they are checked too; a copy may read out of a trash, and only
    // the target folder is checked.
    if (refusedInTrash(cut ? content.paths + QStringList{folder} : QStringList{folder}))
        return;
    auto job = std::make_unique<FileJob>(cut ? FileOp::Move : FileOp::Copy,
                                         FileJob::intoFolder(content.paths, folder));
    // The job may end after this object is gone, so the callback checks the pointer before
    // touching it.
    QPointer<FileCommands> self(this);
    fileops::startFileJob(std::move(job), m_host->dialogParent(), m_host->runningJobs(),
                          [self, cut](const fileops::FileJobResult &r) {
                              if (!self)
                                  return;
                              // A cut is done once every item has moved; what is left stays on the clipboard.
                              if (cut && r.ok)
                                  QApplication::clipboard()->clear();
                              self->recordUndo(r.undo);
                              self->m_host->refreshTrees();
                              // Refreshed after the job because a finished cut has just emptied
                              // the clipboard.
                              self->m_host->updatePasteCommand();
                              Q_EMIT self->operationFinished(r);
                          });
}

void FileCommands::transfer(const QStringList &paths, const QString &folder, Qt::DropAction action)
{
    if (paths.isEmpty() || folder.isEmpty())
        return;
    // Same rule as paste: a move also checks its sources, while a copy or link checks only the
    // folder.
    if (refusedInTrash(action == Qt::MoveAction ? paths + QStringList{folder} : QStringList{folder}))
        return;
    std::unique_ptr<FileJob> job;
    if (action == Qt::LinkAction) {
        QList<fileops::FileJobItem> items;
        // Each link gets the target name that intoFolder would give that item alone in the folder.
        for (const QString &p : paths)
            items << fileops::FileJobItem{p, FileJob::intoFolder({p}, folder).first().target};
        job = std::make_unique<FileJob>(FileOp::Link, items);
    } else {
        job = std::make_unique<FileJob>(action == Qt::MoveAction ? FileOp::Move : FileOp::Copy,
                                        FileJob::intoFolder(paths, folder));
    }
    startJob(std::move(job));
}

void FileCommands::recordUndo(const fileops::UndoRecord &record)
{
    // With no undo history on the host, the record is dropped.
    if (fileops::UndoHistory *history = m_host->undoHistory())
        history->push(record);
}

std::function<void(const fileops::UndoRecord &)> FileCommands::undoRecorder()
{
    // The returned function can be kept by a rename that outlives this object; it then does
    // nothing.
    QPointer<FileCommands> self(this);
    return [self](const fileops::UndoRecord &record) {
        if (self)
            self->recordUndo(record);
    };
}

void FileCommands::startJob(std::unique_ptr<FileJob> job)
{
    QPointer<FileCommands> self(this);
    // Unlike paste, the callback has no clipboard to clear or paste command to update.
    fileops::startFileJob(std::move(job), m_host->dialogParent(), m_host->runningJobs(),
                          [self](const fileops::FileJobResult &r) {
                              if (!self)
                                  return;
                              self->recordUndo(r.undo);
                              self->m_host->refreshTrees();
                              Q_EMIT self->operationFinished(r);
                          });
}

static bool isMountPoint(const QString &path)
{
    QString p = path;
    // Trailing slashes are trimmed, so "/mnt/usb/" becomes "/mnt/usb", and "///" becomes "/",
    // which always counts as a mount point.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return true;
    struct stat self, parent;
    // lstat does not follow a symlink, so a link to a volume is not a directory here; a mount
    // point is a directory on a different device from its parent, and a failed stat of either
    // means no.
    return ::lstat(core::encodePath(p).constData(), &self) == 0 && S_ISDIR(self.st_mode) &&
           ::stat(core::encodePath(core::folderOf(p)).constData(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

void FileCommands::deleteItems(const QStringList &paths, bool forGood)
{
    // A volume's root is never deleted from here: for good it would empty the whole volume.
    QStringList items;
    // Each volume root gets its own message, and the other paths are still processed.
    for (const QString &p : paths) {
        if (isMountPoint(p))
            showError(QStringLiteral("\"%1\" is the root of a volume and cannot be deleted.")
                          .arg(core::displayName(p)));
        else
            items << p;
    }
    if (items.isEmpty() || refusedInTrash(items))
        return;
    // forGood selects permanent deletion; otherwise the items go to the trash.
    auto job = std::make_unique<FileJob>(forGood ? FileOp::Delete : FileOp::Trash, FileJob::itemsOf(items));
    startJob(std::move(job));
}

QStringList FileCommands::newFolderNames()
{
    // The list holds 101 candidates in order: "New Folder", then "New Folder (2)" to "(50)", then
    // "fldr", then "fldr2" to "fldr50".
    QStringList names{QStringLiteral("New Folder")};
    for (int i = 2; i <= 50; ++i)
        names << QStringLiteral("New Folder (%1)").arg(i);
    names << QStringLiteral("fldr");
    for (int i = 2; i <= 50; ++i)
        names << QStringLiteral("fldr%1").arg(i);
    return names;
}

QString FileCommands::createNewFolder(const QString &folder, QString *tried, QString *error)
{
    const QString base = core::AddBackslash(folder);
    QString last;
    for (const QString &name : newFolderNames()) {
        last = base + name;
        // mkdir either creates the folder or fails, so EEXIST just moves on to the next name; mode
        // 0777 is further limited by the umask.
        if (::mkdir(core::encodePath(last).constData(), 0777) == 0)
            return last;
        const int e = errno;
        // Any other error stops at once and reports the name that failed; if all 101 names exist,
        // the report names "fldr50" with the EEXIST text.
        if (e != EEXIST) {
            *tried = last;
            *error = core::errnoText(e);
            return {};
        }
    }
    *tried = last;
    *error = core::errnoText(EEXIST);
    return {};
}

static void newFolderFailed(const QString &tried, const QString &error)
{
    // arg fills %1 with the error and %2 with the name, so the name appears first in the text.
    widgets::AppMessageBox(
        QStringLiteral("Unable to create the folder '%2'\n\n%1").arg(error, core::displayName(tried)),
        QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

void FileCommands::newFolderInTree()
{
    ExplorerWindow *child = m_host->activeExplorer();
    explorer::FolderTreeView *tree = child ? child->tree() : nullptr;
    const QString folder = m_host->activeFolder();
    if (!tree || folder.isEmpty() || refusedInTrash({folder}))
        return;
    QString tried, error;
    const QString created = createNewFolder(folder, &tried, &error);
    if (created.isEmpty()) {
        newFolderFailed(tried, error);
        return;
    }
    recordUndo(fileops::UndoRecord::single(fileops::UndoKind::NewFolder, {}, core::encodePath(created)));
    tree->refreshTree();
    // The parent is expanded so the new folder has a node in the model before it is looked up.
    const QModelIndex parent = tree->folderModel()->indexOfPath(folder);
    tree->expandOneLevel(parent);
    const QModelIndex node = tree->folderModel()->indexOfPath(created);
    // If no node is found, the folder keeps its default name and no rename starts.
    if (!node.isValid())
        return;
    QPointer<explorer::FolderTreeView> t(tree);
    startInlineRename(
        tree, node, created,
        [t](const QString &now) {
            if (!t)
                return;
            t->refreshTree();
            Q_UNUSED(now);
        },
        undoRecorder());
}

void FileCommands::newFolderInList(ExplorerWindow *child)
{
    if (!child)
        return;
    const QString folder = child->list()->folder();
    if (folder.isEmpty() || refusedInTrash({folder}))
        return;
    QString tried, error;
    const QString created = createNewFolder(folder, &tried, &error);
    if (created.isEmpty()) {
        newFolderFailed(tried, error);
        return;
    }
    recordUndo(fileops::UndoRecord::single(fileops::UndoKind::NewFolder, {}, core::encodePath(created)));
    child->tree()->refreshTree();
    child->list()->refresh();
    // The new row arrives with the list's next update; edit its name once it is there.
    // (The list's window runs the callback, so it is there; these commands may not be.)
    QPointer<FileCommands> self(this);
    // The row is found by file name once listed. Only the rename needs this object, so it is
    // skipped if the object is gone, while the row is still selected.
    child->whenListed({core::fileNameOf(created)}, [self, child, created](const QList<int> &rows) {
        explorer::FileListView *list = child->list();
        list->selectOnly(rows);
        if (self)
            startInlineRename(list->currentView(), list->model()->index(rows.first(), 0), created,
                              self->listRenamed(child), self->undoRecorder());
    });
}

std::function<void(const QString &)> FileCommands::listRenamed(ExplorerWindow *child)
{
    QPointer<ExplorerWindow> c(child);
    // After a rename, both views reload and the item is selected again under its new name once it
    // is listed.
    return [c](const QString &now) {
        if (!c)
            return;
        c->list()->refresh();
        c->tree()->refreshTree();
        c->selectWhenListed({core::fileNameOf(now)});
    };
}

void FileCommands::renameSelected()
{
    ExplorerWindow *child = m_host->activeExplorer();
    if (!child)
        return;
    // A list selection wins over the tree; only the first selected row is renamed.
    if (child->list()->selectedCount() > 0) {
        explorer::FileListView *list = child->list();
        const int row = list->firstSelectedRow();
        const QString path = list->model()->fullPath(row);
        if (refusedInTrash({path}))
            return;
        startInlineRename(list->currentView(), list->model()->index(row, 0), path, listRenamed(child),
                          undoRecorder());
        return;
    }
    explorer::FolderTreeView *tree = child->tree();
    const QString folder = child->folder();
    if (folder.isEmpty())
        return;
    // A volume's mount point is not renamed from here.
    if (!tree->selectedNode().parent().isValid() || !tree->selectedNode().parent().parent().isValid())
        return;
    if (refusedInTrash({folder}))
        return;
    QPointer<explorer::FolderTreeView> t(tree);
    startInlineRename(
        tree, tree->selectedNode(), folder,
        [t](const QString &now) {
            if (!t)
                return;
            t->refreshTree();
            // Moving the tree to the new path keeps it on the renamed folder.
            t->setPath(now);
        },
        undoRecorder());
}

QList<fileops::FileJobItem> FileCommands::linkItems(const QStringList &paths)
{
    QList<fileops::FileJobItem> items;
    for (const QString &p : paths) {
        QString clean = p;
        // Trimming slashes makes folderOf and fileNameOf see the last component.
        while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
            clean.chop(1);
        QString folder = core::folderOf(clean);
        // When the item's own folder is not writable, the link goes to the desktop folder, which
        // is created if missing; for example "/usr/bin" would become "~/Desktop/Link to bin".
        if (::access(core::encodePath(folder).constData(), W_OK) != 0) {
            folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            QDir().mkpath(folder);
        }
        // A path with no file name part uses the whole trimmed path as the name.
        const QString name = core::fileNameOf(clean).isEmpty() ? clean : core::fileNameOf(clean);
        items << fileops::FileJobItem{clean, core::AddBackslash(folder) + QStringLiteral("Link to ") + name};
    }
    return items;
}

void FileCommands::createShortcut()
{
    QStringList paths;
    switch (m_host->activeFocus()) {
    case widgets::FocusArea::Tree:
        if (!m_host->activeFolder().isEmpty())
            paths << m_host->activeFolder();
        break;
    case widgets::FocusArea::List:
        paths = m_host->activeSelection();
        break;
    case widgets::FocusArea::Location:
    case widgets::FocusArea::None:
        return;
    }
    if (paths.isEmpty() || refusedInTrash(paths))
        return;
    // Runs on the user interface thread with no progress window; each error is shown in its own
    // box afterwards.
    FileJob job(FileOp::Link, linkItems(paths));
    const fileops::FileJobResult r = job.run();
    recordUndo(r.undo);
    for (const QString &e : r.errors)
        showError(e);
    if (!r.fatalError.isEmpty())
        showError(r.fatalError);
    if (ExplorerWindow *c = m_host->activeExplorer())
        c->list()->refresh();
    m_host->refreshTrees();
}

void FileCommands::newShortcut(const QString &folder)
{
    if (folder.isEmpty() || refusedInTrash({folder}))
        return;
    const QString link = fileops::NewLinkDialog::execute(folder, m_host->dialogParent());
    if (link.isEmpty())
        return;
    const QByteArray path = core::encodePath(link);
    // The link already exists, made by the dialog. The target stored for undo comes from the link
    // step built for that path.
    recordUndo(fileops::UndoRecord::single(
        fileops::UndoKind::Link, fileops::UndoStep::after(fileops::UndoKind::Link, {}, path).linkTarget,
        path));
    if (ExplorerWindow *c = m_host->activeExplorer())
        c->list()->refresh();
}

void FileCommands::openFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    // A new explorer window is preferred; without one, the folder goes to the desktop's handler as
    // a file URI.
    if (ExplorerWindow *c = m_host->openExplorerWindow()) {
        c->navigateTo(path);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(desktop::fileUri(path), QUrl::StrictMode)))
        showError(QStringLiteral("Unable to open \"%1\".").arg(core::displayName(path)));
}

void FileCommands::openSelected()
{
    switch (m_host->activeFocus()) {
    case widgets::FocusArea::Tree:
        openFolder(m_host->activeFolder());
        return;
    case widgets::FocusArea::Location:
    case widgets::FocusArea::None:
        return;
    case widgets::FocusArea::List:
        break;
    }
    ExplorerWindow *child = m_host->activeExplorer();
    if (!child)
        return;
    explorer::FileListView *list = child->list();
    const QList<int> rows = list->selectedRows();
    // A single folder opens in place in the current window. With several rows, the files open
    // first and then each folder through openFolder.
    if (rows.size() == 1) {
        const QString path = list->model()->fullPath(rows.first());
        if (list->model()->entry(rows.first()).isDir)
            child->navigateTo(path);
        else
            openFile(path);
        return;
    }
    QStringList folders, files;
    for (int r : rows)
        (list->model()->entry(r).isDir ? folders : files) << list->model()->fullPath(r);
    for (const QString &f : files)
        openFile(f);
    for (const QString &f : folders)
        openFolder(f);
}

void FileCommands::openWith()
{
    ExplorerWindow *child = m_host->activeExplorer();
    if (!child || child->list()->selectedCount() == 0)
        return;
    explorer::FileListView *list = child->list();
    const int row = list->firstSelectedRow();
    // Only the first selected row is used, and a folder there does nothing.
    if (list->model()->entry(row).isDir)
        return;
    desktop::OpenWithDialog::execute(list->model()->fullPath(row), m_host->dialogParent());
}

void FileCommands::properties()
{
    QStringList paths;
    switch (m_host->activeFocus()) {
    case widgets::FocusArea::Tree:
        if (!m_host->activeFolder().isEmpty())
            paths << m_host->activeFolder();
        break;
    case widgets::FocusArea::List: {
        paths = m_host->activeSelection();
        ExplorerWindow *child = m_host->activeExplorer();
        // With the list focused and nothing selected, the properties are those of the listed
        // folder.
        if (paths.isEmpty() && child && !child->list()->folder().isEmpty())
            paths << child->list()->folder();
        break;
    }
    case widgets::FocusArea::Location:
    case widgets::FocusArea::None:
        return;
    }
    if (!paths.isEmpty())
        fileops::PropertiesDialog::showFor(paths, m_host->dialogParent());
}

void FileCommands::destroySelected()
{
    ExplorerWindow *child = m_host->activeExplorer();
    if (!child)
        return;
    explorer::FileListView *list = child->list();
    QStringList work;
    // Selected folders are left out without a word; only files are destroyed.
    for (int r = 0; r < list->count(); ++r)
        if (list->isSelected(r) && !list->model()->entry(r).isDir)
            work << list->model()->fullPath(r);
    if (refusedInTrash(work))
        return;
    if (widgets::AppMessageBox(fileops::DestroyConfirmText(work), QStringLiteral("Confirm"),
                               core::MbIconWarning | core::MbYesNo) != core::IdYes)
        return;
    // Off the user interface thread, with a progress window and Cancel; each file that could
    // not be destroyed is said in turn, before the next one runs.
    fileops::DestroyJob job(work);
    // The job lives in this stack frame and the lambdas refer to it, so this method relies on
    // runWithProgress returning only after the job has finished.
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("Destroy command"), QStringLiteral("Destroy commands"));
    // The busy cursor covers the whole run; each notice swaps in an arrow cursor just for its
    // message box.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    widgets::runWithProgress(runner, QStringLiteral("Destroying"), m_host->dialogParent(),
                             m_host->runningJobs(), [&job](widgets::JobProgressDialog &progress) {
                                 job.setNoticeListener(widgets::answerOnWindowThread<QString>(
                                     progress, [&job](widgets::JobProgressDialog &p, const QString &text) {
                                         // Cancelled meanwhile (the main window closing): nobody waits
                                         // any more.
                                         if (job.isCancelled())
                                             return;
                                         p.beginQuestion();
                                         QApplication::setOverrideCursor(Qt::ArrowCursor);
                                         widgets::AppMessageBox(text, QStringLiteral("Error"),
                                                                core::MbIconWarning | core::MbOk);
                                         QApplication::restoreOverrideCursor();
                                         p.endQuestion();
                                         // acknowledge releases the waiting job to go on to the
                                         // next file.
                                         job.acknowledge();
                                     }));
                             });
    QApplication::restoreOverrideCursor();
    // Only a cancel that stopped partway through a file is reported, naming that file and its pass
    // count.
    if (job.state() == core::Job::Cancelled && !job.interruptedFile().isEmpty())
        widgets::AppMessageBox(fileops::DestroyCancelledText(job.interruptedFile(), job.interruptedPasses()),
                               QString(), core::MbIconWarning | core::MbOk);
}

void FileCommands::find()
{
    ExplorerWindow *child = m_host->activeExplorer();
    QString folder = child ? child->list()->folder() : QString();
    // With no active window or no listed folder, the search starts from the home folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    FindWindow::showFor(folder, m_host);
}

void FileCommands::showItemsMenu(ExplorerWindow *child, const QPoint &globalPos)
{
    // The list takes focus first, so menu commands that follow the focus act on its selection.
    if (QAbstractItemView *view = child->list()->currentView())
        view->setFocus(Qt::PopupFocusReason);
    // Paste's enabled state is brought up to date with the clipboard before the menu shows.
    m_host->updatePasteCommand();
    m_itemsMenu->popup(globalPos);
}

void FileCommands::wireChild(ExplorerWindow *child)
{
    // The property marks a window that is already wired, so a second call adds no duplicate
    // connections or drag-and-drop handler.
    if (child->property("qvFileCommands").toBool())
        return;
    child->setProperty("qvFileCommands", true);
    new FileDragDrop(child, this);
    for (QAction *a : {child->pasteAction(), child->newFolderAction(), child->newShortcutAction()}) {
        a->setProperty("qvAvailable", true);
        a->setEnabled(true);
    }
    QPointer<ExplorerWindow> c(child);
    // Paste goes into the folder of the window whose menu it is.
    connect(child->pasteAction(), &QAction::triggered, this, [this, c] {
        if (c)
            pasteInto(c->list()->folder());
    });
    connect(child->newFolderAction(), &QAction::triggered, this, [this, c] { newFolderInList(c); });
    connect(child->newShortcutAction(), &QAction::triggered, this, [this, c] {
        if (c)
            newShortcut(c->folder());
    });
    // Just before the list menu shows, New Folder and New Shortcut need a listed folder that is
    // not a read-only place. Paste is only switched off in a read-only place; otherwise it keeps
    // the state it has.
    connect(child->listMenu(), &QMenu::aboutToShow, this, [c] {
        if (!c)
            return;
        const bool folder = !c->list()->folder().isEmpty() && !c->isReadOnlyPlace();
        c->newFolderAction()->setEnabled(folder);
        c->newShortcutAction()->setEnabled(folder);
        if (c->isReadOnlyPlace())
            c->pasteAction()->setEnabled(false);
    });
    connect(child->list(), &explorer::FileListView::itemsMenuRequested, this, [this, c](const QPoint &pos) {
        if (c)
            showItemsMenu(c, pos);
    });
    connect(child, &ExplorerWindow::treeMenuRequested, this, [this, c](const QPoint &pos) {
        if (c)
            showFolderMenu(c, pos);
    });
}

void FileCommands::showFolderMenu(ExplorerWindow *child, const QPoint &globalPos)
{
    // The tree's own menu names its folder in every command: the File commands prefer the
    // list's selection, and a Delete from the tree must never take the files selected there.
    const QString folder = child->folder();
    if (folder.isEmpty())
        return; // the "Computer" node is no folder
    child->tree()->setFocus(Qt::PopupFocusReason);
    auto *menu = new QMenu(child);
    menu->setObjectName(QStringLiteral("mnuTree"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FileCommands> self(this);
    // Each tree-menu action runs only while this object exists; the menu belongs to the window and
    // deletes itself when it closes.
    auto add = [&](const QString &text, const char *name, std::function<void()> run) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [self, run] {
            if (self)
                run();
        });
        return a;
    };
    add(QStringLiteral("&Open"), "treeOpen", [this, folder] { openFolder(folder); });
    menu->addSeparator();
    m_host->updatePasteCommand();
    add(QStringLiteral("&Paste"), "treePaste", [this, folder] {
        pasteInto(folder);
    })->setEnabled(m_actions.paste->isEnabled());
    add(QStringLiteral("&Delete"), "treeDelete",
        [this, folder] { deleteItems({folder}, QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    menu->addSeparator();
    add(QStringLiteral("P&roperties"), "treeProperties",
        [this, folder] { fileops::PropertiesDialog::showFor({folder}, m_host->dialogParent()); });
    menu->popup(globalPos);
}

FileCommands *wireFileCommands(widgets::CommandHost *host, const FileActions &a)
{
    // The object is parented to the host's dialog parent; the connections below capture the raw
    // pointer and end with it.
    auto *fc = new FileCommands(host, a);

    QObject::connect(a.cut, &QAction::triggered, fc, [fc] { fc->putOnClipboard(true); });
    QObject::connect(a.copy, &QAction::triggered, fc, [fc] { fc->putOnClipboard(false); });
    QObject::connect(a.paste, &QAction::triggered, fc, [fc, host] { fc->pasteInto(host->activeFolder()); });
    // Delete moves to the trash; with Shift held (Shift+Delete) it deletes for good.
    a.remove->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    // Both shortcuts trigger this one action; the handler tells them apart by the Shift modifier.
    QObject::connect(a.remove, &QAction::triggered, fc, [fc, host] {
        // In the Trash, Delete deletes permanently: the Trash's commands take it.
        if (ExplorerWindow *c = host->activeExplorer(); c && c->showsTrash())
            return;
        QStringList paths = host->activeSelection();
        // Nothing selected means the tree's folder, but not while the keyboard is in the list:
        // a Delete pressed once too often in an emptied list must not trash the folder shown.
        if (paths.isEmpty() && host->activeFocus() != widgets::FocusArea::List &&
            !host->activeFolder().isEmpty())
            paths << host->activeFolder();
        fc->deleteItems(paths, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    QObject::connect(a.newFolder, &QAction::triggered, fc, [fc] { fc->newFolderInTree(); });
    QObject::connect(a.newShortcut, &QAction::triggered, fc,
                     [fc, host] { fc->newShortcut(host->activeFolder()); });
    QObject::connect(a.open, &QAction::triggered, fc, [fc] { fc->openSelected(); });
    QObject::connect(a.openWith, &QAction::triggered, fc, [fc] { fc->openWith(); });
    QObject::connect(a.createShortcut, &QAction::triggered, fc, [fc] { fc->createShortcut(); });
    QObject::connect(a.rename, &QAction::triggered, fc, [fc] { fc->renameSelected(); });
    QObject::connect(a.properties, &QAction::triggered, fc, [fc] { fc->properties(); });
    QObject::connect(a.destroy, &QAction::triggered, fc, [fc] { fc->destroySelected(); });
    QObject::connect(a.find, &QAction::triggered, fc, [fc] { fc->find(); });

    for (QAction *action : {a.cut, a.copy, a.remove, a.newFolder, a.newShortcut, a.open, a.openWith,
                            a.createShortcut, a.rename, a.properties, a.destroy, a.find})
        host->setCommandAvailable(action, true);
    // Paste is made available on its own; updatePasteCommand then sets whether it is enabled.
    host->setCommandAvailable(a.paste, true);
    host->updatePasteCommand();

    // The menu of the selected items: the same commands as the File and Edit menus.
    QMenu *menu = fc->itemsMenu();
    menu->addAction(a.open);
    menu->addAction(a.openWith);
    menu->addSeparator();
    menu->addAction(a.cut);
    menu->addAction(a.copy);
    menu->addSeparator();
    menu->addAction(a.createShortcut);
    // A separate Delete entry with its own name and icon, which fires a.remove so it runs the same
    // handler.
    QAction *del =
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), QStringLiteral("&Delete"));
    del->setObjectName(QStringLiteral("mnuItemsDelete"));
    QObject::connect(del, &QAction::triggered, a.remove, &QAction::trigger);
    menu->addAction(a.rename);
    menu->addSeparator();
    menu->addAction(a.destroy);
    menu->addSeparator();
    menu->addAction(a.properties);

    // Explorer windows are wired here; the guard in wireChild makes a repeat harmless.
    host->forEachExplorerWindow(fc, [fc](ExplorerWindow *c) { fc->wireChild(c); });
    return fc;
}
