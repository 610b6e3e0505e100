#include "explorer/ui/explorerwindow.h"

#include "core/settings/settingsstore.h"
#include "core/text/extension.h"
#include "core/text/utility.h"
#include "app/ui/globals.h"
#include "app/ui/mainwindow.h"
#include "explorer/engine/statustext.h"
#include "explorer/ui/statuspanels.h"
#include "explorer/engine/listfilter.h"
#include "core/fs/pathcodec.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

using explorer::FileListView;
using explorer::FolderTreeView;

ExplorerWindow::ExplorerWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmChild"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Child Form"));
    resize(710, 493);
    setUpdatesEnabled(false);

    Label1 = new QLabel(QStringLiteral("Location:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setFixedHeight(22);
    Combo1->installEventFilter(this);
    Combo1->lineEdit()->installEventFilter(this);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Tree1 = new FolderTreeView(Splitter1);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    List1 = new FileListView(Splitter1);
    List1->setObjectName(QStringLiteral("List1"));
    Splitter1->setSizes({215, 495});
    Splitter1->setStretchFactor(1, 1);

    Status1 = new StatusPanels(this);
    Status1->setObjectName(QStringLiteral("Status1"));

    // Recording of folder changes starts with the window's first activation.
    lstHistory.setRecording(false);
    SelectedBytes = 0;

    connect(Tree1, &FolderTreeView::changed, this, &ExplorerWindow::Tree1Change);
    connect(Tree1, &FolderTreeView::entered, this, &ExplorerWindow::Tree1Enter);
    connect(List1, &FileListView::entered, this, &ExplorerWindow::List1Enter);
    connect(List1, &FileListView::exited, this, &ExplorerWindow::List1Exit);
    connect(List1, &FileListView::fillComplete, this, &ExplorerWindow::List1FillComplete);
    connect(List1, &FileListView::selectItem, this, &ExplorerWindow::List1SelectItem);
    connect(List1, &FileListView::deleteItem, this, &ExplorerWindow::List1DeleteItem);
    connect(List1, &FileListView::columnRightClicked, this, &ExplorerWindow::ListColumnRightClick);
    connect(List1, &FileListView::backgroundMenuRequested, this, &ExplorerWindow::mnuListViewPopup);
    connect(List1, &FileListView::folderOpened, this, [this](const QString &path) { navigateTo(path); });
    connect(List1, &FileListView::fileOpened, this, &ExplorerWindow::openFile);
    connect(List1->model(), &explorer::FileListModel::folderVanished, this, [this](const QString &folder) {
        // The shown folder is gone: move to its nearest existing parent.
        QString p = folder;
        while (!p.isEmpty() && p != QLatin1String("/") && !QFileInfo(p).isDir())
            p = QFileInfo(p).path();
        Tree1->refreshTree();
        navigateTo(p);
    });
    connect(Combo1, &QComboBox::activated, this, [this](int) { navigateTo(Combo1->currentText()); });
    connect(Combo1->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString typed = Combo1->currentText();
        if (QFileInfo(typed).isDir())
            navigateTo(typed);
        else
            Combo1->setEditText(Tree1->currentPath());
    });

    buildPopupMenu();
    ResizeControls();
    ShowDiskFreeSpace();
    ApplyListingSettings();
    setUpdatesEnabled(true);
}

ExplorerWindow::~ExplorerWindow()
{
    // The references must never outlive the window they point into; the next activated
    // explorer window sets them again.
    if (CurrentTree == Tree1) {
        CurrentTree = nullptr;
        CurrentList = nullptr;
        CurrentCombo = nullptr;
        CurrentHistory = nullptr;
        CurrentStatus = nullptr;
    }
    if (CurrentExplorer == this)
        CurrentExplorer = nullptr;
    if (CurrentChild == this)
        CurrentChild = nullptr;
}

bool ExplorerWindow::isFilling() const { return List1->model()->isFilling(); }

void ExplorerWindow::buildPopupMenu()
{
    mnuListView = new QMenu(this);
    mnuListView->setObjectName(QStringLiteral("mnuListView"));
    auto make = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QMenu *view = mnuListView->addMenu(QStringLiteral("&View"));
    view->menuAction()->setObjectName(QStringLiteral("View1"));
    LargeIcons1 = make(view, "LargeIcons1", QStringLiteral("Large &Icons"));
    SmallIcons1 = make(view, "SmallIcons1", QStringLiteral("&Small Icons"));
    List2 = make(view, "List2", QStringLiteral("&List"));
    Details1 = make(view, "Details1", QStringLiteral("&Details"));
    QMenu *arrange = mnuListView->addMenu(QStringLiteral("&Arrange Icons"));
    arrange->menuAction()->setObjectName(QStringLiteral("ArrangeIcons1"));
    ByName1 = make(arrange, "ByName1", QStringLiteral("By &Name"));
    ByType1 = make(arrange, "ByType1", QStringLiteral("By &Type"));
    BySize1 = make(arrange, "BySize1", QStringLiteral("By &Size"));
    ByDate1 = make(arrange, "ByDate1", QStringLiteral("By &Date"));
    ByExtension1 = make(arrange, "ByExtension1", QStringLiteral("By &Extension"));
    Refresh1 = make(mnuListView, "Refresh1", QStringLiteral("&Refresh"));
    Paste1 = make(mnuListView, "Paste1", QStringLiteral("&Paste"));
    QMenu *newMenu = mnuListView->addMenu(QStringLiteral("&New"));
    newMenu->menuAction()->setObjectName(QStringLiteral("New1"));
    Folder1 = make(newMenu, "Folder1", QStringLiteral("&Folder"));
    Shortcut1 = make(newMenu, "Shortcut1", QStringLiteral("&Shortcut"));

    connect(LargeIcons1, &QAction::triggered, this, [] { frmMain->actLargeIcons->trigger(); });
    connect(SmallIcons1, &QAction::triggered, this, [] { frmMain->actSmallIcons->trigger(); });
    connect(List2, &QAction::triggered, this, [] { frmMain->actList->trigger(); });
    connect(Details1, &QAction::triggered, this, [] { frmMain->actDetails->trigger(); });
    connect(ByName1, &QAction::triggered, this, [] { CurrentList->setSortMode(1); });
    connect(ByType1, &QAction::triggered, this, [] { CurrentList->setSortMode(3); });
    connect(BySize1, &QAction::triggered, this, [] { CurrentList->setSortMode(2); });
    connect(ByDate1, &QAction::triggered, this, [] { CurrentList->setSortMode(4); });
    connect(ByExtension1, &QAction::triggered, this, [] { CurrentList->setSortMode(0); });
    connect(Refresh1, &QAction::triggered, this, [] {
        CurrentTree->refreshTree();
        CurrentList->refresh();
    });
    // Paste and New come with the file commands; until then they stay off.
    frmMain->wireListPopup(this);
}

void ExplorerWindow::navigateTo(const QString &path)
{
    Tree1->setPath(path);
}

void ExplorerWindow::FormActivate()
{
    UpdateCaption();
    CurrentTree = Tree1;
    CurrentList = List1;
    CurrentCombo = Combo1;
    CurrentHistory = &lstHistory;
    CurrentStatus = Status1;
    CurrentExplorer = this;
    lstHistory.setRecording(true);
    switch (List1->viewStyle()) {
    case FileListView::LargeIcons: frmMain->actLargeIcons->trigger(); break;
    case FileListView::SmallIcons: frmMain->actSmallIcons->trigger(); break;
    case FileListView::List: frmMain->actList->trigger(); break;
    default: frmMain->actDetails->trigger(); break;
    }
    frmMain->UpdatePasteAction();
}

void ExplorerWindow::Tree1Change()
{
    const QString path = Tree1->currentPath();
    List1->setFolder(path);
    Combo1->setEditText(path.isEmpty() ? Tree1->selectedText() : core::displayName(path));
    lstHistory.recordChange(path);
    frmMain->actBack->setEnabled(lstHistory.entries().size() > 1);
    UpdateCaption();
    frmMain->Folder1->setEnabled(!path.isEmpty() && frmMain->isAvailable(frmMain->Folder1));
    frmMain->Shortcut1->setEnabled(frmMain->Folder1->isEnabled() && frmMain->isAvailable(frmMain->Shortcut1));
    ShowDiskFreeSpace();
}

void ExplorerWindow::UpdateCaption()
{
    setWindowTitle(
        explorer::CaptionText(core::displayName(Tree1->currentPath()), Tree1->selectedText(), List1->fileFilter(), ExcludeMasks));
}

void ExplorerWindow::ShowDiskFreeSpace()
{
    Status1->setText(2, explorer::DiskFreeSpaceText(Tree1->currentPath()));
}

void ExplorerWindow::ApplyListingSettings()
{
    core::SettingsStore *s = frmMain->PFormSettings1;
    List1->setHideFolders(s->readBoolean(QStringLiteral("ExcludeFolders")));
    List1->setGridLines(s->readBoolean(QStringLiteral("GridLines")));
    const QFont f = frmMain->listingFont();
    Combo1->setFont(f);
    Tree1->setFont(f);
    List1->setListFont(f);
}

void ExplorerWindow::ApplyFilters(const QString &includeText, const QString &excludeText)
{
    ExcludeMasks = explorer::ListFilter::splitExcludeMasks(excludeText);
    List1->setExcludeMasks(ExcludeMasks);
    const bool includeChanged = includeText != List1->fileFilter();
    List1->setFileFilter(includeText); // refills when the specs changed
    if (!includeChanged)
        List1->refill();
    UpdateCaption();
}

void ExplorerWindow::ResizeControls()
{
    // Painting is held only when nothing above holds it already: re-enabling with a
    // "false" would pin the window's updates off for good.
    const bool hold = updatesEnabled();
    if (hold)
        setUpdatesEnabled(false);
    const int w = width(), h = height();
    Label1->setGeometry(4, 0, 55, Combo1->height());
    Combo1->setGeometry(59, 0, qMax(0, w - 59), 22);
    const int statusH = Status1->sizeHint().height();
    Status1->setGeometry(0, h - statusH, w, statusH);
    const int top = Combo1->height() + 1;
    Splitter1->setGeometry(0, top, w, qMax(0, h - top - statusH - 1));

    // Details columns share the list's client width; halves round to even as the layout rule says.
    const double lw = List1->detailsView()->viewport()->width() > 0 ? List1->detailsView()->viewport()->width()
                                                                     : List1->width();
    const double shares[4] = {0.35, 0.12, 0.25, 0.23};
    for (int i = 0; i < 4; ++i)
        List1->detailsView()->header()->resizeSection(i, int(std::nearbyint(lw * shares[i])));

    const int quarter = int(w * 0.25);
    const QFontMetrics fm(Status1->font());
    for (int i = 0; i < 4; ++i) {
        int pw = quarter;
        if (i < 3) {
            const int tw = fm.horizontalAdvance(Status1->text(i));
            if (tw >= pw - 5)
                pw = tw + 5;
        }
        Status1->setPanelWidth(i, pw);
    }
    if (hold)
        setUpdatesEnabled(true);
}

void ExplorerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeControls();
}

void ExplorerWindow::closeEvent(QCloseEvent *event)
{
    Q_EMIT closing(this);
    event->accept();
}

bool ExplorerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Combo1 || watched == Combo1->lineEdit()) && event->type() == QEvent::FocusIn) {
        auto *fe = static_cast<QFocusEvent *>(event);
        if (fe->reason() != Qt::PopupFocusReason)
            Combo1Enter();
    }
    return QWidget::eventFilter(watched, event);
}

void ExplorerWindow::Tree1Enter()
{
    frmMain->setFocusCommands(false, true, false, false);
    Status1->setText(1, QString());
    SelectedBytes = 0;
}

void ExplorerWindow::List1Enter()
{
    frmMain->setFocusCommands(true, true, true, true);
    SelectedBytes = 0;
}

void ExplorerWindow::Combo1Enter()
{
    frmMain->setFocusCommands(false, false, false, false);
    Status1->setText(1, QString());
}

void ExplorerWindow::List1Exit()
{
    SelectedBytes = 0;
    ClearPreview();
}

void ExplorerWindow::List1FillComplete()
{
    const QString path = Tree1->currentPath();
    const QString filter = List1->fileFilter();
    const qint64 count = List1->count();
    if (path.isEmpty()) {
        Status1->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, 0));
    } else if (filter.isEmpty() && ExcludeMasks.isEmpty()) {
        // Every file of the folder is in the list: its sizes are already known.
        qint64 bytes = 0;
        const auto *m = List1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (!m->entry(r).isDir)
                bytes += m->entry(r).size;
        Status1->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, bytes));
    } else {
        // The total follows its own pattern rule: read the folder again, off the UI thread.
        const quint64 gen = ++m_totalsGeneration;
        Status1->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, 0));
        QPointer<ExplorerWindow> self(this);
        (void)QtConcurrent::run([self, gen, path, filter, count] {
            const qint64 bytes = explorer::ListingTotalBytes(path, filter);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, gen, count, bytes] {
                    if (self && self->m_totalsGeneration == gen) {
                        self->Status1->setText(0, explorer::ItemText(QStringLiteral("Total: "), count, bytes));
                        self->ResizeControls();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    ResizeControls();
    ShowDiskFreeSpace();
    Q_EMIT listFillComplete();
}

void ExplorerWindow::List1SelectItem(int row, bool selected)
{
    const auto *m = List1->model();
    if (row < 0 || row >= m->rowCount())
        return;
    const core::FileEntry &e = m->entry(row);
    if (selected) {
        const QString path = m->fullPath(row);
        frmMain->enableCommand(frmMain->OpenWithAssociate1, !e.isDir);
        const QString ext = core::upperExtension(path);
        frmMain->enableCommand(frmMain->actUnzip, ext == QLatin1String(".ZIP"));
        frmMain->enableCommand(frmMain->actConvert, core::isPictureExtension(ext));
        m_previewRow = row;
    }
    const qint64 size = e.isDir ? 0 : e.size;
    SelectedBytes += selected ? size : -size;
    if (SelectedBytes < 0)
        SelectedBytes = 0;
    // One status text per burst of changes (Select All on a huge folder changes every row).
    if (!m_selectionTextPending) {
        m_selectionTextPending = true;
        QTimer::singleShot(0, this, &ExplorerWindow::flushSelectionText);
    }
}

void ExplorerWindow::flushSelectionText()
{
    m_selectionTextPending = false;
    Status1->setText(1, explorer::ItemText(QStringLiteral(" Selected: "), List1->selectedCount(), SelectedBytes));
    ResizeControls();
    const int row = m_previewRow;
    m_previewRow = -1;
    if (row >= 0 && frmPreview && row < List1->count() && List1->isSelected(row)) {
        const auto *m = List1->model();
        ShowPreview(m->fullPath(row), m->entry(row).isDir, m->entry(row).isDir ? 0 : m->entry(row).size);
    }
}

void ExplorerWindow::List1DeleteItem(int)
{
    if (frmPreview) {
        ClearPreview();
        Status1->setText(1, QString());
    }
    ShowDiskFreeSpace();
}

void ExplorerWindow::ListColumnRightClick(int column)
{
    if (column == 0)
        List1->setSortMode(0);
}

void ExplorerWindow::mnuListViewPopup(const QPoint &globalPos)
{
    Paste1->setEnabled(frmMain->clipboardHasFiles() && frmMain->isAvailable(Paste1));
    mnuListView->popup(globalPos);
}

void ExplorerWindow::openFile(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isExecutable() && fi.isFile()) {
        if (!QProcess::startDetached(path, {}, fi.absolutePath()))
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
