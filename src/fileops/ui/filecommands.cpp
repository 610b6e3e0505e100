#include "fileops/ui/filecommands_core.h"

#include "fileops/engine/destroy.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"
#include "app/ui/commandwiring.h"
#include "fileops/ui/filecommands_dnd.h"
#include "fileops/ui/filecommands_rename.h"
#include "fileops/ui/findwindow.h"
#include "app/ui/globals.h"
#include "app/ui/mainwindow.h"
#include "explorer/ui/explorerwindow.h"
#include "desktop/engine/fileclipboard.h"
#include "core/fs/pathcodec.h"
#include "fileops/ui/newlinkdialog.h"
#include "desktop/ui/openwithdialog.h"
#include "fileops/ui/progressdialog.h"
#include "fileops/ui/propertiesdialog.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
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

enum class Focus { None, Tree, List };

// Where the focus is in the active explorer window (also while a menu of the frame is open).
Focus explorerFocus()
{
    ExplorerWindow *c = CurrentExplorer;
    if (!c)
        return Focus::None;
    QWidget *fw = c->focusWidget();
    if (!fw)
        return Focus::None;
    if (fw == c->List1 || c->List1->isAncestorOf(fw))
        return Focus::List;
    if (fw == c->Tree1 || c->Tree1->isAncestorOf(fw))
        return Focus::Tree;
    return Focus::None;
}

QString treeFolder()
{
    return CurrentTree ? CurrentTree->currentPath() : QString();
}
QStringList listSelection()
{
    return CurrentList ? CurrentList->selectedPaths() : QStringList();
}

void showError(const QString &text)
{
    widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

bool isExecutableFile(const QString &path)
{
    struct stat st;
    const QByteArray p = core::encodePath(path);
    return ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.constData(), X_OK) == 0;
}

void openFile(const QString &path)
{
    if (isExecutableFile(path) && QProcess::startDetached(path, {}, QFileInfo(path).absolutePath()))
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showError(QStringLiteral("Unable to open \"%1\".").arg(core::displayName(path)));
}

} // namespace

FileCommands::FileCommands(MainWindow *main) : QObject(main), m_main(main)
{
    setObjectName(QStringLiteral("FileCommands"));
    m_itemsMenu = new QMenu(main);
    m_itemsMenu->setObjectName(QStringLiteral("mnuItems"));
}

FileCommands *FileCommands::of(MainWindow *main)
{
    return main ? main->findChild<FileCommands *>(QStringLiteral("FileCommands"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void FileCommands::refreshTrees()
{
    for (ExplorerWindow *c : m_main->explorerWindows())
        c->Tree1->refreshTree();
}

void FileCommands::putOnClipboard(bool cut)
{
    QStringList paths = listSelection();
    if (paths.isEmpty() && !treeFolder().isEmpty())
        paths << treeFolder();
    if (paths.isEmpty())
        return;
    QApplication::clipboard()->setMimeData(desktop::encodeFileClipboard(paths, cut));
    m_main->enableCommand(m_main->actPaste, true);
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
    auto job = std::make_unique<FileJob>(cut ? FileOp::Move : FileOp::Copy,
                                         FileJob::intoFolder(content.paths, folder));
    QPointer<FileCommands> self(this);
    fileops::startFileJob(std::move(job), m_main, [self, cut](const fileops::FileJobResult &r) {
        if (!self)
            return;
        // A cut is done once every item has moved; what is left stays on the clipboard.
        if (cut && r.ok)
            QApplication::clipboard()->clear();
        self->refreshTrees();
        self->m_main->UpdatePasteAction();
        Q_EMIT self->operationFinished(r);
    });
}

void FileCommands::transfer(const QStringList &paths, const QString &folder, Qt::DropAction action)
{
    if (paths.isEmpty() || folder.isEmpty())
        return;
    std::unique_ptr<FileJob> job;
    if (action == Qt::LinkAction) {
        QList<fileops::FileJobItem> items;
        for (const QString &p : paths)
            items << fileops::FileJobItem{p, FileJob::intoFolder({p}, folder).first().target};
        job = std::make_unique<FileJob>(FileOp::Link, items);
    } else {
        job = std::make_unique<FileJob>(action == Qt::MoveAction ? FileOp::Move : FileOp::Copy,
                                        FileJob::intoFolder(paths, folder));
    }
    QPointer<FileCommands> self(this);
    fileops::startFileJob(std::move(job), m_main, [self](const fileops::FileJobResult &r) {
        if (!self)
            return;
        self->refreshTrees();
        Q_EMIT self->operationFinished(r);
    });
}

static bool isMountPoint(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return true;
    struct stat self, parent;
    return ::lstat(core::encodePath(p).constData(), &self) == 0 && S_ISDIR(self.st_mode) &&
           ::stat(core::encodePath(QFileInfo(p).path()).constData(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

void FileCommands::deleteItems(const QStringList &paths, bool forGood)
{
    // A volume's root is never deleted from here: for good it would empty the whole volume.
    QStringList items;
    for (const QString &p : paths) {
        if (isMountPoint(p))
            showError(QStringLiteral("\"%1\" is the root of a volume and cannot be deleted.")
                          .arg(core::displayName(p)));
        else
            items << p;
    }
    if (items.isEmpty())
        return;
    auto job = std::make_unique<FileJob>(forGood ? FileOp::Delete : FileOp::Trash, FileJob::itemsOf(items));
    QPointer<FileCommands> self(this);
    fileops::startFileJob(std::move(job), m_main, [self](const fileops::FileJobResult &r) {
        if (!self)
            return;
        self->refreshTrees();
        Q_EMIT self->operationFinished(r);
    });
}

QStringList FileCommands::newFolderNames()
{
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
        if (::mkdir(core::encodePath(last).constData(), 0777) == 0)
            return last;
        const int e = errno;
        if (e != EEXIST) {
            *tried = last;
            *error = QString::fromLocal8Bit(std::strerror(e));
            return {};
        }
    }
    *tried = last;
    *error = QString::fromLocal8Bit(std::strerror(EEXIST));
    return {};
}

static void newFolderFailed(const QString &tried, const QString &error)
{
    widgets::AppMessageBox(
        QStringLiteral("Unable to create the folder '%2'\n\n%1").arg(error, core::displayName(tried)),
        QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

void FileCommands::newFolderInTree()
{
    explorer::FolderTreeView *tree = CurrentTree;
    const QString folder = treeFolder();
    if (!tree || folder.isEmpty())
        return;
    QString tried, error;
    const QString created = createNewFolder(folder, &tried, &error);
    if (created.isEmpty()) {
        newFolderFailed(tried, error);
        return;
    }
    tree->refreshTree();
    const QModelIndex parent = tree->folderModel()->indexOfPath(folder);
    tree->expandOneLevel(parent);
    const QModelIndex node = tree->folderModel()->indexOfPath(created);
    if (!node.isValid())
        return;
    QPointer<explorer::FolderTreeView> t(tree);
    startInlineRename(tree, node, created, [t](const QString &now) {
        if (!t)
            return;
        t->refreshTree();
        Q_UNUSED(now);
    });
}

void FileCommands::newFolderInList(ExplorerWindow *child)
{
    if (!child)
        return;
    const QString folder = child->List1->folder();
    if (folder.isEmpty())
        return;
    QString tried, error;
    const QString created = createNewFolder(folder, &tried, &error);
    if (created.isEmpty()) {
        newFolderFailed(tried, error);
        return;
    }
    child->Tree1->refreshTree();
    child->List1->refresh();
    // The new row arrives with the list's next update; edit its name once it is there.
    QPointer<ExplorerWindow> c(child);
    const QString name = QFileInfo(created).fileName();
    auto *timer = new QTimer(this);
    timer->setInterval(25);
    int *tries = new int(0);
    connect(timer, &QTimer::timeout, this, [c, name, created, timer, tries] {
        const int row = c ? c->List1->model()->rowOfName(name) : -1;
        if (row < 0 && c && ++*tries < 200)
            return;
        timer->stop();
        timer->deleteLater();
        delete tries;
        if (row < 0)
            return;
        explorer::FileListView *list = c->List1;
        list->deselectAll();
        list->setSelected(row, true);
        QPointer<ExplorerWindow> cc(c);
        startInlineRename(list->currentView(), list->model()->index(row, 0), created, [cc](const QString &) {
            if (cc) {
                cc->List1->refresh();
                cc->Tree1->refreshTree();
            }
        });
    });
    timer->start();
}

void FileCommands::renameSelected()
{
    if (CurrentList && CurrentList->selectedCount() > 0) {
        explorer::FileListView *list = CurrentList;
        const int row = list->firstSelectedRow();
        const QString path = list->model()->fullPath(row);
        QPointer<ExplorerWindow> c(CurrentExplorer);
        startInlineRename(list->currentView(), list->model()->index(row, 0), path, [c](const QString &) {
            if (c) {
                c->List1->refresh();
                c->Tree1->refreshTree();
            }
        });
        return;
    }
    explorer::FolderTreeView *tree = CurrentTree;
    const QString folder = treeFolder();
    if (!tree || folder.isEmpty())
        return;
    // A volume's mount point is not renamed from here.
    if (!tree->selectedNode().parent().isValid() || !tree->selectedNode().parent().parent().isValid())
        return;
    QPointer<explorer::FolderTreeView> t(tree);
    startInlineRename(tree, tree->selectedNode(), folder, [t](const QString &now) {
        if (!t)
            return;
        t->refreshTree();
        t->setPath(now);
    });
}

QList<fileops::FileJobItem> FileCommands::linkItems(const QStringList &paths)
{
    QList<fileops::FileJobItem> items;
    for (const QString &p : paths) {
        QString clean = p;
        while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
            clean.chop(1);
        const QFileInfo fi(clean);
        QString folder = fi.path();
        if (::access(core::encodePath(folder).constData(), W_OK) != 0) {
            folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            QDir().mkpath(folder);
        }
        const QString name = fi.fileName().isEmpty() ? clean : fi.fileName();
        items << fileops::FileJobItem{clean, core::AddBackslash(folder) + QStringLiteral("Link to ") + name};
    }
    return items;
}

void FileCommands::createShortcut()
{
    QStringList paths;
    switch (explorerFocus()) {
    case Focus::Tree:
        if (!treeFolder().isEmpty())
            paths << treeFolder();
        break;
    case Focus::List:
        paths = listSelection();
        break;
    case Focus::None:
        return;
    }
    if (paths.isEmpty())
        return;
    FileJob job(FileOp::Link, linkItems(paths));
    const fileops::FileJobResult r = job.run();
    for (const QString &e : r.errors)
        showError(e);
    if (!r.fatalError.isEmpty())
        showError(r.fatalError);
    if (CurrentList)
        CurrentList->refresh();
    refreshTrees();
}

void FileCommands::newShortcut(const QString &folder)
{
    if (folder.isEmpty())
        return;
    if (!fileops::NewLinkDialog::execute(folder, m_main).isEmpty() && CurrentList)
        CurrentList->refresh();
}

void FileCommands::openFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    if (m_main->ExplorerWindowCount() < 4) {
        m_main->actNewWindowExecute();
        if (ExplorerWindow *c = m_main->activeExplorer())
            c->navigateTo(path);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showError(QStringLiteral("Unable to open \"%1\".").arg(core::displayName(path)));
}

void FileCommands::openSelected()
{
    switch (explorerFocus()) {
    case Focus::Tree:
        openFolder(treeFolder());
        return;
    case Focus::None:
        return;
    case Focus::List:
        break;
    }
    explorer::FileListView *list = CurrentList;
    ExplorerWindow *child = CurrentExplorer;
    if (!list || !child)
        return;
    const QList<int> rows = list->selectedRows();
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
    if (!CurrentList || CurrentList->selectedCount() == 0)
        return;
    const int row = CurrentList->firstSelectedRow();
    if (CurrentList->model()->entry(row).isDir)
        return;
    desktop::OpenWithDialog::execute(CurrentList->model()->fullPath(row), m_main);
}

void FileCommands::properties()
{
    QStringList paths;
    switch (explorerFocus()) {
    case Focus::Tree:
        if (!treeFolder().isEmpty())
            paths << treeFolder();
        break;
    case Focus::List:
        paths = listSelection();
        if (paths.isEmpty() && CurrentList && !CurrentList->folder().isEmpty())
            paths << CurrentList->folder();
        break;
    case Focus::None:
        return;
    }
    if (!paths.isEmpty())
        fileops::PropertiesDialog::showFor(paths, m_main);
}

void FileCommands::destroySelected()
{
    explorer::FileListView *list = CurrentList;
    if (!list)
        return;
    QStringList work;
    for (int r = 0; r < list->count(); ++r)
        if (list->isSelected(r) && !list->model()->entry(r).isDir)
            work << list->model()->fullPath(r);
    if (widgets::AppMessageBox(fileops::DestroyConfirmText(work), QStringLiteral("Confirm"),
                           core::MbIconWarning | core::MbYesNo) != core::IdYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const QString &path : work) {
        QString error;
        if (!fileops::DestroyFile(path, &error)) {
            QApplication::restoreOverrideCursor();
            widgets::AppMessageBox(fileops::DestroyFailedText(path), QStringLiteral("Error"),
                               core::MbIconWarning | core::MbOk);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    QApplication::restoreOverrideCursor();
}

void FileCommands::find()
{
    QString folder = CurrentList ? CurrentList->folder() : QString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    FindWindow::showFor(folder, m_main);
}

void FileCommands::showItemsMenu(ExplorerWindow *child, const QPoint &globalPos)
{
    if (QAbstractItemView *view = child->List1->currentView())
        view->setFocus(Qt::PopupFocusReason);
    m_main->enableCommand(m_main->actPaste, m_main->clipboardHasFiles());
    m_itemsMenu->popup(globalPos);
}

void FileCommands::wireChild(ExplorerWindow *child)
{
    if (child->property("qvFileCommands").toBool())
        return;
    child->setProperty("qvFileCommands", true);
    new FileDragDrop(child, this);
    for (QAction *a : {child->Paste1, child->Folder1, child->Shortcut1}) {
        a->setProperty("qvAvailable", true);
        a->setEnabled(true);
    }
    QPointer<ExplorerWindow> c(child);
    connect(child->Paste1, &QAction::triggered, this, [this] {
        if (CurrentList)
            pasteInto(CurrentList->folder());
    });
    connect(child->Folder1, &QAction::triggered, this, [this, c] { newFolderInList(c); });
    connect(child->Shortcut1, &QAction::triggered, this, [this] { newShortcut(treeFolder()); });
    connect(child->mnuListView, &QMenu::aboutToShow, this, [c] {
        if (!c)
            return;
        const bool folder = !c->List1->folder().isEmpty();
        c->Folder1->setEnabled(folder);
        c->Shortcut1->setEnabled(folder);
    });
    connect(child->List1, &explorer::FileListView::itemsMenuRequested, this, [this, c](const QPoint &pos) {
        if (c)
            showItemsMenu(c, pos);
    });
}

void wireFileCommands(MainWindow *main)
{
    auto *fc = new FileCommands(main);
    fileops::installFileJobRunner(main);

    QObject::connect(main->actCut, &QAction::triggered, fc, [fc] { fc->putOnClipboard(true); });
    QObject::connect(main->actCopy, &QAction::triggered, fc, [fc] { fc->putOnClipboard(false); });
    QObject::connect(main->actPaste, &QAction::triggered, fc, [fc] { fc->pasteInto(treeFolder()); });
    // Delete moves to the trash; with Shift held (Shift+Delete) it deletes for good.
    main->actDelete->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    QObject::connect(main->actDelete, &QAction::triggered, fc, [fc] {
        QStringList paths = listSelection();
        if (paths.isEmpty() && !treeFolder().isEmpty())
            paths << treeFolder();
        fc->deleteItems(paths, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    QObject::connect(main->Folder1, &QAction::triggered, fc, [fc] { fc->newFolderInTree(); });
    QObject::connect(main->Shortcut1, &QAction::triggered, fc, [fc] { fc->newShortcut(treeFolder()); });
    QObject::connect(main->Open1, &QAction::triggered, fc, [fc] { fc->openSelected(); });
    QObject::connect(main->OpenWithAssociate1, &QAction::triggered, fc, [fc] { fc->openWith(); });
    QObject::connect(main->CreateShortcut1, &QAction::triggered, fc, [fc] { fc->createShortcut(); });
    QObject::connect(main->Rename1, &QAction::triggered, fc, [fc] { fc->renameSelected(); });
    QObject::connect(main->Properties1, &QAction::triggered, fc, [fc] { fc->properties(); });
    QObject::connect(main->Destroy1, &QAction::triggered, fc, [fc] { fc->destroySelected(); });
    QObject::connect(main->Find1, &QAction::triggered, fc, [fc] { fc->find(); });

    for (QAction *a : {main->actCut, main->actCopy, main->actDelete, main->Folder1, main->Shortcut1,
                       main->Open1, main->OpenWithAssociate1, main->CreateShortcut1, main->Rename1,
                       main->Properties1, main->Destroy1, main->Find1})
        main->setAvailable(a, true);
    main->setAvailable(main->actPaste, true);
    main->UpdatePasteAction();

    // The menu of the selected items: the same commands as the File and Edit menus.
    QMenu *menu = fc->itemsMenu();
    menu->addAction(main->Open1);
    menu->addAction(main->OpenWithAssociate1);
    menu->addSeparator();
    menu->addAction(main->actCut);
    menu->addAction(main->actCopy);
    menu->addSeparator();
    menu->addAction(main->CreateShortcut1);
    QAction *del =
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), QStringLiteral("&Delete"));
    del->setObjectName(QStringLiteral("mnuItemsDelete"));
    QObject::connect(del, &QAction::triggered, main->actDelete, &QAction::trigger);
    menu->addAction(main->Rename1);
    menu->addSeparator();
    menu->addAction(main->Destroy1);
    menu->addSeparator();
    menu->addAction(main->Properties1);

    auto wireAll = [fc, main] {
        for (ExplorerWindow *c : main->explorerWindows())
            fc->wireChild(c);
    };
    QObject::connect(main, &MainWindow::explorerWindowsChanged, fc, wireAll);
}
