#include "explorer/ui/explorerwindow.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/fs/volumes.h"
#include "core/job/jobrunner.h"
#include "core/text/extension.h"
#include "core/text/utility.h"
#include "desktop/engine/desktopentries.h"
#include "desktop/engine/fileclipboard.h"
#include "explorer/engine/listfilter.h"
#include "explorer/engine/pathinput.h"
#include "explorer/engine/statustext.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/statuspanels.h"
#include "widgets/appmessagebox.h"
#include "widgets/panesplitter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <memory>

using explorer::FileListView;
using explorer::FolderTreeView;
using widgets::FocusArea;

ExplorerWindow::ExplorerWindow(const ExplorerSettings &settings, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmChild"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Child Form"));
    resize(710, 493);
    setUpdatesEnabled(false);

    m_locationLabel = new QLabel(QStringLiteral("Location:"), this);
    m_locationLabel->setObjectName(QStringLiteral("Label1"));
    m_location = new QComboBox(this);
    m_location->setObjectName(QStringLiteral("Combo1"));
    m_location->setEditable(true);
    m_location->setInsertPolicy(QComboBox::NoInsert);
    // Typed text goes as typed: an inline completion from the visited folders would turn a
    // folder typed in full into a longer one listed below it.
    m_location->setCompleter(nullptr);
    m_location->setFixedHeight(22);
    m_location->installEventFilter(this);
    m_location->lineEdit()->installEventFilter(this);

    m_splitter = new widgets::PaneSplitter(this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_tree = new FolderTreeView(m_splitter);
    m_tree->setObjectName(QStringLiteral("Tree1"));
    m_list = new FileListView(m_splitter);
    m_list->setObjectName(QStringLiteral("List1"));
    m_splitter->setFirstPaneWidth(215, 215.0 / (215 + 495));

    m_status = new StatusPanels(this);
    m_status->setObjectName(QStringLiteral("Status1"));

    // Recording of folder changes starts with the window's first activation.
    m_history.setRecording(false);

    connect(m_tree, &FolderTreeView::changed, this, &ExplorerWindow::onTreeChanged);
    connect(m_tree, &FolderTreeView::entered, this, &ExplorerWindow::onTreeEntered);
    connect(m_tree, &FolderTreeView::menuRequested, this, &ExplorerWindow::treeMenuRequested);
    connect(m_list, &FileListView::entered, this, &ExplorerWindow::onListEntered);
    connect(m_list, &FileListView::exited, this, &ExplorerWindow::onListExited);
    connect(m_list, &FileListView::fillComplete, this, &ExplorerWindow::onListFillComplete);
    connect(m_list, &FileListView::selectItem, this, &ExplorerWindow::onListItemSelected);
    connect(m_list, &FileListView::deleteItem, this, &ExplorerWindow::onListItemDeleted);
    connect(m_list, &FileListView::columnRightClicked, this, &ExplorerWindow::onListColumnRightClicked);
    connect(m_list, &FileListView::backgroundMenuRequested, this, &ExplorerWindow::showListMenu);
    connect(m_list, &FileListView::folderOpened, this, [this](const QString &path) { navigateTo(path); });
    connect(m_list, &FileListView::fileOpened, this, &ExplorerWindow::openFile);
    connect(m_list->trashModel(), &explorer::TrashListModel::listed, this, [this] {
        showTrashStatus();
        Q_EMIT listFillComplete();
        Q_EMIT trashStateChanged();
    });
    connect(m_list->trashModel(), &explorer::TrashListModel::sizesChanged, this, [this] {
        showTrashStatus();
        showTrashSelection();
    });
    connect(m_list, &FileListView::trashSelectionChanged, this, [this] {
        showTrashSelection();
        Q_EMIT trashStateChanged();
    });
    connect(m_list->model(), &explorer::FileListModel::folderVanished, this, [this](const QString &folder) {
        // The shown folder is gone: move to its nearest existing parent. The path is cut and
        // tested as bytes, or a name that is not UTF-8 would count as gone too.
        QString p = folder;
        while (!p.isEmpty() && p != QLatin1String("/") && !core::pathInfo(p).isDir)
            p = core::folderOf(p);
        m_tree->refreshTree();
        navigateTo(p);
    });
    // A folder picked from the drop-down goes by its path, which its shown text may not spell.
    connect(m_location, &QComboBox::activated, this, [this](int index) {
        const QString path = m_location->itemData(index).toString();
        if (!path.isEmpty())
            navigateTo(path);
    });
    connect(m_location->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString typed = m_location->currentText();
        const int listed = m_location->findText(typed, Qt::MatchExactly);
        if (listed >= 0)
            navigateTo(m_location->itemData(listed).toString());
        else
            goToTypedFolder(typed);
    });
    // The list's selection goes when it lists anew (another folder, a refill): so does its text.
    connect(m_list->model(), &QAbstractItemModel::modelReset, this, &ExplorerWindow::onListReset);

    // Backspace goes up from the tree or the list, never while typing a location or a name.
    for (QWidget *w :
         {static_cast<QWidget *>(m_tree), static_cast<QWidget *>(m_list->detailsView()),
          static_cast<QWidget *>(m_list->iconView()), static_cast<QWidget *>(m_list->trashView())})
        w->installEventFilter(this);

    buildListMenu();
    resizeControls();
    showDiskFreeSpace();
    applySettings(settings);
    setUpdatesEnabled(true);
}

ExplorerWindow::~ExplorerWindow()
{
    // Closing takes the focus from the list or tree, whose signals must not reach a window
    // that is already half gone.
    m_list->disconnect(this);
    m_list->trashModel()->disconnect(this);
    m_tree->disconnect(this);
    m_totalRunner.reset(); // cancelled and waited for
}

bool ExplorerWindow::isFilling() const
{
    return m_list->model()->isFilling() || (m_list->showsTrash() && m_list->trashModel()->isListing());
}

bool ExplorerWindow::showsTrash() const
{
    return m_list->showsTrash();
}

QList<desktop::TrashItem> ExplorerWindow::selectedTrashItems() const
{
    QList<desktop::TrashItem> items;
    if (!m_list->showsTrash())
        return items;
    for (int row : m_list->selectedTrashRows())
        items << m_list->trashModel()->item(row);
    return items;
}

void ExplorerWindow::showTrashStatus()
{
    if (!m_list->showsTrash())
        return;
    const explorer::TrashListModel *m = m_list->trashModel();
    QString text = explorer::ItemText(QStringLiteral("Total: "), m->rowCount(), m->totalSize());
    // Records without their item and items without their record are not listed: said here.
    if (m->leftOut() > 0)
        text += QStringLiteral("; %1 not listed (record or item missing)").arg(m->leftOut());
    m_status->setText(0, text);
    layoutStatusPanels();
}

void ExplorerWindow::showTrashSelection()
{
    if (!m_list->showsTrash())
        return;
    const QList<int> rows = m_list->selectedTrashRows();
    qint64 bytes = 0;
    for (int r : rows)
        bytes += qMax<qint64>(0, m_list->trashModel()->item(r).size);
    m_selectedBytes = bytes;
    m_status->setText(1, rows.isEmpty()
                             ? QString()
                             : explorer::ItemText(QStringLiteral(" Selected: "), rows.size(), bytes));
    layoutStatusPanels();
    Q_EMIT selectionChanged(int(rows.size()), bytes);
}

void ExplorerWindow::buildListMenu()
{
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("mnuListView"));
    auto make = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QMenu *view = m_listMenu->addMenu(QStringLiteral("&View"));
    view->menuAction()->setObjectName(QStringLiteral("View1"));
    m_largeIcons = make(view, "LargeIcons1", QStringLiteral("Large &Icons"));
    m_smallIcons = make(view, "SmallIcons1", QStringLiteral("&Small Icons"));
    m_listStyle = make(view, "List2", QStringLiteral("&List"));
    m_details = make(view, "Details1", QStringLiteral("&Details"));
    QMenu *arrange = m_listMenu->addMenu(QStringLiteral("&Arrange Icons"));
    arrange->menuAction()->setObjectName(QStringLiteral("ArrangeIcons1"));
    m_byName = make(arrange, "ByName1", QStringLiteral("By &Name"));
    m_byType = make(arrange, "ByType1", QStringLiteral("By &Type"));
    m_bySize = make(arrange, "BySize1", QStringLiteral("By &Size"));
    m_byDate = make(arrange, "ByDate1", QStringLiteral("By &Date"));
    m_byExtension = make(arrange, "ByExtension1", QStringLiteral("By &Extension"));
    m_refresh = make(m_listMenu, "Refresh1", QStringLiteral("&Refresh"));
    m_paste = make(m_listMenu, "Paste1", QStringLiteral("&Paste"));
    QMenu *newMenu = m_listMenu->addMenu(QStringLiteral("&New"));
    newMenu->menuAction()->setObjectName(QStringLiteral("New1"));
    m_newFolder = make(newMenu, "Folder1", QStringLiteral("&Folder"));
    m_newShortcut = make(newMenu, "Shortcut1", QStringLiteral("&Shortcut"));

    // The menu acts on this window's own list and tree, whichever window is active.
    connect(m_largeIcons, &QAction::triggered, this, [this] { setViewStyle(FileListView::LargeIcons); });
    connect(m_smallIcons, &QAction::triggered, this, [this] { setViewStyle(FileListView::SmallIcons); });
    connect(m_listStyle, &QAction::triggered, this, [this] { setViewStyle(FileListView::List); });
    connect(m_details, &QAction::triggered, this, [this] { setViewStyle(FileListView::Details); });
    connect(m_byName, &QAction::triggered, this, [this] { setSortMode(1); });
    connect(m_byType, &QAction::triggered, this, [this] { setSortMode(3); });
    connect(m_bySize, &QAction::triggered, this, [this] { setSortMode(2); });
    connect(m_byDate, &QAction::triggered, this, [this] { setSortMode(4); });
    connect(m_byExtension, &QAction::triggered, this, [this] { setSortMode(0); });
    connect(m_refresh, &QAction::triggered, this, &ExplorerWindow::refresh);
    // Paste and New come with the file commands; until they take them they stay off.
    for (QAction *a : {m_paste, m_newFolder, m_newShortcut}) {
        a->setProperty("qvAvailable", false);
        a->setEnabled(false);
    }
}

void ExplorerWindow::navigateTo(const QString &path)
{
    m_tree->setPath(path);
}

bool ExplorerWindow::goToTypedFolder(const QString &typed)
{
    if (typed.trimmed() == explorer::FolderTreeModel::trashLocation()) {
        navigateTo(typed.trimmed());
        return true;
    }
    const QString old = m_tree->currentLocation(); // the Trash too
    const QString resolved = explorer::resolveTypedFolder(typed, m_tree->currentPath());
    if (!resolved.isEmpty()) {
        navigateTo(resolved);
        if (m_tree->selectedNode() != m_tree->folderModel()->rootIndex())
            return true;
    }
    QPointer<ExplorerWindow> self(this);
    widgets::AppMessageBox(QStringLiteral("This folder does not exist"), QStringLiteral("Error"),
                           core::MbIconWarning);
    if (!self)
        return false;
    if (m_tree->currentLocation() != old || m_tree->selectedNode() == m_tree->folderModel()->rootIndex())
        navigateTo(old);
    showLocation();
    return false;
}

QString ExplorerWindow::folder() const
{
    return m_tree->currentPath();
}

QString ExplorerWindow::currentLocation() const
{
    return m_tree->currentLocation();
}

QStringList ExplorerWindow::selectedPaths() const
{
    return m_list->selectedPaths();
}

FocusArea ExplorerWindow::focusArea() const
{
    QWidget *fw = focusWidget();
    if (!fw)
        return FocusArea::None;
    if (fw == m_list || m_list->isAncestorOf(fw))
        return FocusArea::List;
    if (fw == m_tree || m_tree->isAncestorOf(fw))
        return FocusArea::Tree;
    if (fw == m_location || m_location->isAncestorOf(fw))
        return FocusArea::Location;
    return FocusArea::None;
}

int ExplorerWindow::viewStyle() const
{
    return m_list->viewStyle();
}

void ExplorerWindow::setViewStyle(int style)
{
    m_list->setViewStyle(style);
    Q_EMIT viewStyleChanged(m_list->viewStyle());
}

void ExplorerWindow::setSortMode(int mode)
{
    m_list->setSortMode(mode);
}

void ExplorerWindow::refresh()
{
    m_tree->refreshTree();
    m_list->refresh();
    m_list->trashModel()->refresh(); // nothing unless the Trash is shown
}

void ExplorerWindow::goBack()
{
    if (const auto path = m_history.back())
        m_tree->setPath(*path);
    m_history.endMove();
    Q_EMIT historyChanged();
}

void ExplorerWindow::goForward()
{
    if (const auto path = m_history.forward())
        m_tree->setPath(*path);
    m_history.endMove();
    Q_EMIT historyChanged();
}

void ExplorerWindow::goToHistoryEntry(int index)
{
    // Moves without recording, then takes the chosen position.
    m_history.setRecording(false);
    m_tree->setPath(m_history.entries().value(index));
    m_history.choose(index);
    m_history.endMove();
    Q_EMIT historyChanged();
}

void ExplorerWindow::goUp()
{
    // Up from a trashed folder goes back to the Trash it was opened from.
    const QString path = m_tree->currentPath();
    if (m_readOnly && !path.isEmpty() && core::fileNameOf(core::folderOf(path)) == QLatin1String("files")) {
        navigateTo(explorer::FolderTreeModel::trashLocation());
        return;
    }
    const QModelIndex parent = m_tree->selectedNode().parent();
    if (parent.isValid())
        m_tree->selectNode(parent);
}

void ExplorerWindow::expandDrive(bool expand)
{
    const QString path = m_tree->currentPath();
    if (path.isEmpty())
        return;
    const QString root = core::volumeRootOf(path);
    if (expand) {
        m_status->setText(2, QStringLiteral(" Expanding drive"));
        m_status->repaint();
    }
    const bool hold = updatesEnabled();
    if (hold)
        setUpdatesEnabled(false);
    m_tree->setPath(root);
    if (expand)
        m_tree->expandAllBelow(m_tree->selectedNode());
    else
        m_tree->collapseAllBelow(m_tree->selectedNode());
    if (hold)
        setUpdatesEnabled(true);
    if (expand)
        m_status->setText(2, QString());
}

void ExplorerWindow::activate()
{
    updateCaption();
    m_history.setRecording(true);
    Q_EMIT activated(this);
}

void ExplorerWindow::onTreeChanged()
{
    const QString path = m_tree->currentPath();
    const bool trash = m_tree->showsTrash();
    const bool wasTrash = m_list->showsTrash();
    const bool wasReadOnly = m_readOnly;
    m_list->setShowsTrash(trash);
    m_list->setFolder(path);
    // Only a path that can lie in a trash is checked against the trash folders (which reads
    // the mount table).
    const QByteArray bytes = core::encodePath(path);
    m_readOnly = trash || ((bytes.contains("/Trash") || bytes.contains("/.Trash")) &&
                           desktop::trashFolderHolding(bytes, desktop::TrashDirectories::list()));
    if (trash) {
        m_status->setText(0, QString());
        m_status->setText(1, QString());
    }
    showLocation();
    m_history.recordChange(m_tree->currentLocation());
    updateCaption();
    showDiskFreeSpace();
    Q_EMIT folderChanged(path);
    if (trash || wasTrash || m_readOnly != wasReadOnly)
        Q_EMIT trashStateChanged();
}

void ExplorerWindow::showLocation()
{
    const QString path = m_tree->currentPath();
    const QSignalBlocker block(m_location);
    if (path.isEmpty()) {
        m_location->setCurrentIndex(-1);
        m_location->setEditText(m_tree->selectedText());
        return;
    }
    // The drop-down lists the folders this window has shown, the latest first, with their icons.
    const int known = m_location->findData(path);
    if (known != 0) {
        if (known > 0)
            m_location->removeItem(known);
        m_location->insertItem(0, m_tree->selectedNode().data(Qt::DecorationRole).value<QIcon>(),
                               core::displayName(path), path);
    }
    m_location->setCurrentIndex(0);
}

void ExplorerWindow::updateCaption()
{
    setWindowTitle(explorer::CaptionText(core::displayName(m_tree->currentPath()), m_tree->selectedText(),
                                         m_list->fileFilter(), m_excludeMasks));
}

void ExplorerWindow::showDiskFreeSpace()
{
    ++m_freeSpaceReads;
    m_status->setText(2, explorer::DiskFreeSpaceText(m_tree->currentPath()));
}

void ExplorerWindow::applySettings(const ExplorerSettings &settings)
{
    m_list->setHideFolders(settings.hideFolders);
    m_list->setShowHidden(settings.showHidden);
    m_tree->folderModel()->setShowHidden(settings.showHidden);
    m_list->setGridLines(settings.gridLines);
    const QFont &f = settings.font;
    m_location->setFont(f);
    m_tree->setFont(f);
    m_list->setListFont(f);
    for (QWidget *w : {static_cast<QWidget *>(m_location), static_cast<QWidget *>(m_tree),
                       static_cast<QWidget *>(m_list)}) {
        QPalette pal = w->palette();
        const QPalette standard = QApplication::palette(w);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
            pal.setColor(role, settings.color.isValid() ? settings.color : standard.color(role));
        w->setPalette(pal);
    }
}

void ExplorerWindow::applyFilters(const QString &includeText, const QString &excludeText)
{
    m_excludeMasks = explorer::ListFilter::splitExcludeMasks(excludeText);
    m_list->setExcludeMasks(m_excludeMasks);
    const bool includeChanged = includeText != m_list->fileFilter();
    m_list->setFileFilter(includeText); // refills when the specs changed
    if (!includeChanged)
        m_list->refill();
    updateCaption();
}

void ExplorerWindow::resizeControls()
{
    // Painting is held only when nothing above holds it already: re-enabling with a
    // "false" would pin the window's updates off for good.
    const bool hold = updatesEnabled();
    if (hold)
        setUpdatesEnabled(false);
    const int w = width(), h = height();
    m_locationLabel->setGeometry(4, 0, 55, m_location->height());
    m_location->setGeometry(59, 0, qMax(0, w - 59), 22);
    const int statusH = m_status->sizeHint().height();
    m_status->setGeometry(0, h - statusH, w, statusH);
    const int top = m_location->height() + 1;
    m_splitter->setGeometry(0, top, w, qMax(0, h - top - statusH - 1));

    layoutColumns(m_list->detailsView()->width());
    layoutStatusPanels();
    if (hold)
        setUpdatesEnabled(true);
}

void ExplorerWindow::layoutColumns(int viewWidth)
{
    // Details columns share the list's client width; halves round to even as the layout rule
    // says. The client width is the view's less its frame and scroll bar, reckoned from the
    // view: its viewport lags behind while the window is still hidden.
    QTreeView *view = m_list->detailsView();
    const QScrollBar *bar = view->verticalScrollBar();
    const int chrome = 2 * view->frameWidth() + (bar->isVisibleTo(view) ? bar->sizeHint().width() : 0);
    const double lw = std::max(0, viewWidth - chrome);
    const double shares[4] = {0.35, 0.12, 0.25, 0.23};
    for (int i = 0; i < 4; ++i)
        view->header()->resizeSection(i, int(std::nearbyint(lw * shares[i])));
}

void ExplorerWindow::layoutStatusPanels()
{
    // Panels are a quarter of the bar each, widened to a longer text: this follows every new
    // text, while the list's columns keep the widths the user gave them until a resize.
    const int quarter = int(width() * 0.25);
    const QFontMetrics fm(m_status->font());
    for (int i = 0; i < 4; ++i) {
        int pw = quarter;
        if (i < 3) {
            const int tw = fm.horizontalAdvance(m_status->text(i));
            if (tw >= pw - 5)
                pw = tw + 5;
        }
        m_status->setPanelWidth(i, pw);
    }
}

void ExplorerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeControls();
}

void ExplorerWindow::closeEvent(QCloseEvent *event)
{
    Q_EMIT closing(this);
    event->accept();
}

bool ExplorerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The list itself resized (with the window, or by the splitter, or when first shown): the
    // column rule follows it. A scroll bar coming or going does not resize the view.
    if (watched == m_list->detailsView() && event->type() == QEvent::Resize) {
        auto *re = static_cast<QResizeEvent *>(event);
        if (re->oldSize().width() != re->size().width())
            layoutColumns(re->size().width());
    }
    if (event->type() == QEvent::KeyPress &&
        (watched == m_tree || watched == m_list->detailsView() || watched == m_list->iconView() ||
         watched == m_list->trashView())) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Backspace && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            goUp();
            return true;
        }
    }
    if ((watched == m_location || watched == m_location->lineEdit()) && event->type() == QEvent::FocusIn) {
        auto *fe = static_cast<QFocusEvent *>(event);
        if (fe->reason() != Qt::PopupFocusReason)
            onLocationEntered();
    }
    return QWidget::eventFilter(watched, event);
}

void ExplorerWindow::onTreeEntered()
{
    m_status->setText(1, QString());
    Q_EMIT focusChanged(FocusArea::Tree);
}

void ExplorerWindow::onListEntered()
{
    Q_EMIT focusChanged(FocusArea::List);
}

void ExplorerWindow::onLocationEntered()
{
    m_status->setText(1, QString());
    Q_EMIT focusChanged(FocusArea::Location);
}

void ExplorerWindow::onListExited()
{
    // Only a move to this window's tree or location box leaves the preview without an item;
    // the focus going elsewhere (the preview's own find or zoom box, another window) keeps it.
    QWidget *to = QApplication::focusWidget();
    if (to && isAncestorOf(to) && to != m_list && !m_list->isAncestorOf(to))
        Q_EMIT previewCleared();
}

void ExplorerWindow::onListReset()
{
    m_previewRow = -1;
    m_selectionTextPending = false;
    const bool had = m_selectedBytes != 0 || !m_status->text(1).isEmpty();
    m_selectedBytes = 0;
    m_status->setText(1, QString());
    if (had)
        Q_EMIT selectionChanged(0, 0);
}

void ExplorerWindow::onListFillComplete()
{
    // A total still read for the listing before is of no use any more.
    m_totalRunner.reset();
    if (m_list->showsTrash())
        return; // the Trash's own listing sets the status
    const QString path = m_tree->currentPath();
    const QString filter = m_list->fileFilter();
    const qint64 count = m_list->count();
    if (path.isEmpty()) {
        m_status->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, 0));
    } else if (m_excludeMasks.isEmpty()) {
        // The list holds every file the include filter keeps: their sizes are already known.
        const qint64 bytes = m_list->model()->regularFileBytes();
        m_status->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, bytes));
    } else {
        // The total leaves the exclude masks out: read the folder again, off the UI thread.
        m_status->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, 0));
        m_totalRunner = std::make_unique<core::JobRunner>(
            std::make_unique<explorer::ListingTotalJob>(path, filter, !m_list->showHidden()),
            [](explorer::ListingTotalJob &j) { j.run(); });
        core::JobRunner *runner = m_totalRunner.get();
        connect(runner, &core::JobRunner::ended, this, [this, runner, count] {
            const auto &j = static_cast<const explorer::ListingTotalJob &>(runner->job());
            if (j.state() == core::Job::Cancelled)
                return;
            m_status->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, j.bytes()));
            layoutStatusPanels();
        });
        runner->start();
    }
    layoutStatusPanels();
    showDiskFreeSpace();
    Q_EMIT listFillComplete();
}

void ExplorerWindow::onListItemSelected(int row, bool selected)
{
    const auto *m = m_list->model();
    if (row < 0 || row >= m->rowCount())
        return;
    const core::FileEntry &e = m->entry(row);
    if (selected) {
        const QString path = m->fullPath(row);
        m_previewRow = row;
        Q_EMIT itemSelected(path, e.isDir);
    }
    // One status text per burst of changes (Select All on a huge folder changes every row).
    if (!m_selectionTextPending) {
        m_selectionTextPending = true;
        QTimer::singleShot(0, this, &ExplorerWindow::flushSelectionText);
    }
}

void ExplorerWindow::flushSelectionText()
{
    if (!m_selectionTextPending)
        return; // the list was emptied meanwhile
    m_selectionTextPending = false;
    // Count and bytes come from what the list has selected now, not from a running sum that
    // focus changes and refills would leave behind.
    const auto *m = m_list->model();
    const QList<int> rows = m_list->selectedRows();
    qint64 bytes = 0;
    for (int r : rows)
        if (!m->entry(r).isDir)
            bytes += m->entry(r).size;
    const int count = int(rows.size());
    m_selectedBytes = bytes;
    m_status->setText(1, explorer::ItemText(QStringLiteral(" Selected: "), count, m_selectedBytes));
    layoutStatusPanels();
    Q_EMIT selectionChanged(count, m_selectedBytes);
    const int row = m_previewRow;
    m_previewRow = -1;
    if (row >= 0 && row < m_list->count() && m_list->isSelected(row)) {
        Q_EMIT previewRequested(m->fullPath(row), m->entry(row).isDir,
                                m->entry(row).isDir ? 0 : m->entry(row).size);
    }
}

void ExplorerWindow::requestPreviewOfCurrent()
{
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    const int row =
        current.isValid() && m_list->isSelected(current.row()) ? current.row() : m_list->firstSelectedRow();
    if (row < 0 || row >= m_list->count())
        return;
    // As after a click: the selection's status text (a detour of the focus through the location
    // box cleared it) and the hand-over of the item.
    m_previewRow = row;
    m_selectionTextPending = true;
    flushSelectionText();
}

void ExplorerWindow::whenListed(const QStringList &names, std::function<void(const QList<int> &rows)> then)
{
    if (names.isEmpty())
        return;
    auto *timer = new QTimer(this);
    timer->setInterval(25);
    auto tries = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, names, timer, tries, then = std::move(then)] {
        QList<int> rows = m_list->model()->rowsOfNames(names);
        const qsizetype missing = rows.removeAll(-1);
        if (missing > 0 && ++*tries < 200)
            return;
        timer->stop();
        timer->deleteLater();
        if (!rows.isEmpty())
            then(rows);
    });
    timer->start();
}

void ExplorerWindow::selectWhenListed(const QStringList &names)
{
    whenListed(names, [this](const QList<int> &rows) {
        m_list->selectOnly(rows);
        const QModelIndex first = m_list->model()->index(rows.first(), 0);
        m_list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        m_list->currentView()->scrollTo(first);
    });
}

void ExplorerWindow::onListItemDeleted(int)
{
    // The host drops a shown preview and with it this window's selection text.
    Q_EMIT itemRemoved();
    // Once per burst of removals: each update reads the mount table.
    if (!m_freeSpacePending) {
        m_freeSpacePending = true;
        QTimer::singleShot(0, this, [this] {
            m_freeSpacePending = false;
            showDiskFreeSpace();
        });
    }
}

void ExplorerWindow::clearSelectionText()
{
    m_status->setText(1, QString());
}

void ExplorerWindow::onListColumnRightClicked(int column)
{
    if (column == 0)
        m_list->setSortMode(0);
}

void ExplorerWindow::showListMenu(const QPoint &globalPos)
{
    m_paste->setEnabled(desktop::hasFileUris(QApplication::clipboard()->mimeData()) &&
                        m_paste->property("qvAvailable").toBool() && !m_readOnly);
    m_listMenu->popup(globalPos);
}

void ExplorerWindow::openFile(const QString &path)
{
    desktop::openPath(path);
}
