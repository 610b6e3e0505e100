#include "app/ui/mainwindow.h"

#include "app/ui/aboutdialog.h"
#include "app/ui/commandtable.h"
#include "app/ui/helpwindow.h"
#include "app/ui/toolcommands.h"
#include "archive/ui/archivecommands.h"
#include "core/apperror.h"
#include "core/fs/volumes.h"
#include "core/settings/fontsettings.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "core/text/extension.h"
#include "core/text/utility.h"
#include "desktop/engine/fileclipboard.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/filtercommands.h"
#include "explorer/ui/foldertreeview.h"
#include "fileops/engine/undojournal.h"
#include "fileops/ui/filecommands_core.h"
#include "fileops/ui/trashcommands.h"
#include "fileops/ui/undocommand.h"
#include "fileutil/ui/fileutilcommands.h"
#include "graphics/ui/graphicscommands.h"
#include "options/ui/optionscommands.h"
#include "preview/ui/previewcommands.h"
#include "preview/ui/previewwindow.h"
#include "tools/ui/launchercommands.h"
#include "widgets/appmessagebox.h"
#include "widgets/fontconversion.h"
#include "widgets/runningjobs.h"
#include "widgets/windowgeometry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <vector>

namespace {
QString homeFolder()
{
    return QDir::homePath();
}
} // namespace

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    // The desktop adds the application's display name to every title that does not end with it;
    // the frame's own title stays empty so that a maximized window's "Quorvane - [folder]" does
    // not become "Quorvane - [folder] — Quorvane": the name then shows once, alone or after the folder.
    setWindowTitle(QString());
    resize(635, 418);

    const core::FontValues design = core::FontValues::design(QStringLiteral("MS Sans Serif"), -10);
    m_designFont = widgets::fontFromValues(design);
    m_settings = new core::SettingsStore(QStringLiteral("frmMain"), core::mainFormSettings(), this);
    core::bindFontSettings(*m_settings, QStringLiteral("frmMain"), design);
    connect(m_settings, &core::SettingsStore::preSave, this, &MainWindow::storeLayout);
    m_settings->load();
    // The listing font is the main window's stored font (its design value when none is stored).
    m_listingFont = widgets::fontFromValues(core::readFontSettings(*m_settings, QStringLiteral("frmMain")),
                                            &m_listingColor);

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    // Before the commands: they hand their work to it.
    m_runningJobs = new widgets::RunningJobs(this);
    m_undoHistory = new fileops::UndoHistory(this);

    buildCommands();
    buildMenus();
    buildToolbars();
    connectCommands();
    wireSubsystems();
    restorePlacement();

    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        if (!w || m_destroying)
            return;
        if (auto *child = qobject_cast<ExplorerWindow *>(w->widget()))
            child->activate();
        rebuildWindowMenu();
    });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (isActiveWindow())
            updatePasteCommand();
    });
}

MainWindow::~MainWindow()
{
    // The windows go before the frame's own members: their last signals (a list losing the
    // focus, the preview window saving and letting go) still find the frame whole.
    m_destroying = true;
    delete mdiArea;
    mdiArea = nullptr;
}

QAction *MainWindow::command(QAnyStringView name) const
{
    return m_commands.value(name.toString());
}

bool MainWindow::isAvailable(QAction *a) const
{
    return a && a->property("qvAvailable").toBool();
}

void MainWindow::setCommandAvailable(QAction *a, bool available)
{
    static const QLatin1String notYet(" (not available yet)");
    a->setProperty("qvAvailable", available);
    if (!available) {
        a->setEnabled(false);
        if (!a->statusTip().endsWith(notYet)) {
            a->setProperty("qvStatusTip", a->statusTip()); // given back when the command is wired
            a->setStatusTip(a->text().remove(QLatin1Char('&')) + notYet);
        }
    } else {
        a->setEnabled(true);
        if (a->statusTip().endsWith(notYet))
            a->setStatusTip(a->property("qvStatusTip").toString());
    }
}

void MainWindow::enableCommand(QAction *a, bool enabled)
{
    a->setEnabled(enabled && isAvailable(a));
}

void MainWindow::buildCommands()
{
    QHash<int, QActionGroup *> radioGroups;
    for (const commands::CommandRow &row : commands::Commands) {
        if (row.mirrors)
            continue; // a menu item of its own, made with its menu
        auto *a = new QAction(QString::fromUtf8(row.text), this);
        a->setObjectName(QLatin1String(row.name));
        if (*row.hint) {
            a->setToolTip(QString::fromUtf8(row.hint));
            a->setStatusTip(QString::fromUtf8(row.hint));
        }
        if (*row.icon)
            a->setIcon(QIcon::fromTheme(QLatin1String(row.icon)));
        if (row.key.key() != Qt::Key_unknown) // a row without a key keeps the default, Key_unknown
            a->setShortcut(QKeySequence(row.key));
        if (row.data != 0)
            a->setData(row.data);
        a->setCheckable(row.checkable);
        if (row.radioGroup != 0) {
            QActionGroup *&group = radioGroups[row.radioGroup];
            if (!group)
                group = new QActionGroup(this);
            group->addAction(a);
        }
        a->setChecked(row.checked);
        a->setVisible(!row.hidden);
        a->setProperty("qvAvailable", true);
        if (row.startsOff)
            a->setEnabled(false);
        if (row.later) // present, but off until the subsystem providing it wires it
            setCommandAvailable(a, false);
        addAction(a); // shortcuts work whichever child has the focus
        m_commands.insert(a->objectName(), a);
    }
}

// The rows of one menu or of the toolbar in slot order; a separator goes where the tens change.
namespace {
struct Placed
{
    int slot;
    const commands::CommandRow *row;
    const commands::MenuRow *submenu;
};

void addPlaced(std::vector<Placed> &items, const std::function<void(const Placed &)> &add,
               const std::function<void()> &separate)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const Placed &x, const Placed &y) { return x.slot < y.slot; });
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && items[i].slot / 10 != items[i - 1].slot / 10)
            separate();
        add(items[i]);
    }
}
} // namespace

void MainWindow::buildMenus()
{
    QMenuBar *mb = menuBar();
    mb->setObjectName(QStringLiteral("MainMenu1"));
    // Each menu is made as its parent lays it out, so parents come first.
    std::function<void(commands::MenuId, QWidget *)> fill = [&](commands::MenuId id, QWidget *target) {
        std::vector<Placed> items;
        for (const commands::MenuRow &m : commands::Menus)
            if (m.parent == id)
                items.push_back({m.slot, nullptr, &m});
        if (id != commands::MenuId::None)
            for (const commands::CommandRow &row : commands::Commands)
                if (row.menu == id)
                    items.push_back({row.menuSlot, &row, nullptr});
        auto *menu = qobject_cast<QMenu *>(target);
        addPlaced(
            items,
            [&](const Placed &p) {
                if (p.submenu) {
                    QMenu *sub = menu ? menu->addMenu(QString::fromUtf8(p.submenu->title))
                                      : mb->addMenu(QString::fromUtf8(p.submenu->title));
                    sub->setObjectName(QLatin1String(p.submenu->name));
                    m_menus.insert(int(p.submenu->id), sub);
                    fill(p.submenu->id, sub);
                } else if (p.row->mirrors) {
                    QAction *item = menu->addAction(QString::fromUtf8(p.row->text));
                    item->setObjectName(QLatin1String(p.row->name));
                    QAction *target = command(p.row->mirrors);
                    connect(item, &QAction::triggered, target, &QAction::trigger);
                    connect(target, &QAction::enabledChanged, item, &QAction::setEnabled);
                    item->setEnabled(target->isEnabled());
                } else {
                    menu->addAction(command(p.row->name));
                }
            },
            [&] {
                if (menu)
                    menu->addSeparator();
            });
    };
    fill(commands::MenuId::None, mb);

    connect(m_menus.value(int(commands::MenuId::Edit)), &QMenu::aboutToShow, this,
            &MainWindow::updatePasteCommand);
    connect(m_menus.value(int(commands::MenuId::Window)), &QMenu::aboutToShow, this,
            &MainWindow::rebuildWindowMenu);

    backMenu = new QMenu(this);
    backMenu->setObjectName(QStringLiteral("mnuBack"));
    forwardMenu = new QMenu(this);
    forwardMenu->setObjectName(QStringLiteral("mnuForward"));
    connect(backMenu, &QMenu::aboutToShow, this, [this] { showHistoryMenu(backMenu, true); });
    connect(forwardMenu, &QMenu::aboutToShow, this, [this] { showHistoryMenu(forwardMenu, false); });
}

void MainWindow::buildToolbars()
{
    m_commandBar = addToolBar(QStringLiteral("Commands"));
    m_commandBar->setObjectName(QStringLiteral("ToolBar1"));
    m_commandBar->setMovable(false);
    m_commandBar->setIconSize(QSize(16, 16));
    std::vector<Placed> buttons;
    for (const commands::CommandRow &row : commands::Commands)
        if (row.button)
            buttons.push_back({row.buttonSlot, &row, nullptr});
    addPlaced(
        buttons,
        [this](const Placed &p) {
            QAction *a = command(p.row->name);
            m_commandBar->addAction(a);
            if (QWidget *w = m_commandBar->widgetForAction(a))
                w->setObjectName(QLatin1String(p.row->button));
        },
        [this] { m_commandBar->addSeparator(); });
    // Back and Forward drop down their history menus; a right-click shows them too.
    for (auto [a, menu] :
         {std::pair{command("actBack"), backMenu}, std::pair{command("actForward"), forwardMenu}}) {
        auto *tb = qobject_cast<QToolButton *>(m_commandBar->widgetForAction(a));
        tb->setMenu(menu);
        tb->setPopupMode(QToolButton::MenuButtonPopup);
        tb->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tb, &QWidget::customContextMenuRequested, this,
                [tb, menu](const QPoint &p) { menu->popup(tb->mapToGlobal(p)); });
    }

    addToolBarBreak();
    m_runBar = addToolBar(QStringLiteral("Run and drives"));
    m_runBar->setObjectName(QStringLiteral("ToolBar2"));
    m_runBar->setMovable(false);
    m_runBar->setFixedHeight(30);
    QFont f13 = font();
    f13.setPixelSize(13);
    m_runLabel = new QLabel(QStringLiteral(" Run: "), m_runBar);
    m_runLabel->setObjectName(QStringLiteral("Panel2"));
    m_runLabel->setFixedWidth(43);
    m_runLabel->setFont(f13);
    m_runBar->addWidget(m_runLabel);
    m_runBox = new QComboBox(m_runBar);
    m_runBox->setObjectName(QStringLiteral("cboRun"));
    m_runBox->setEditable(true);
    m_runBox->setFixedWidth(240);
    m_runBox->setFont(f13);
    m_runBar->addWidget(m_runBox);
    m_runButton = new QPushButton(QStringLiteral("OK"), m_runBar);
    m_runButton->setObjectName(QStringLiteral("cmdRun"));
    m_runButton->setFixedWidth(48);
    m_runBar->addWidget(m_runButton);
    // The Run box comes with the launchers; until then it takes no input.
    m_runBox->setEnabled(false);
    m_runButton->setEnabled(false);
    auto *sep = new QWidget(m_runBar);
    sep->setObjectName(QStringLiteral("sepDrives"));
    sep->setFixedWidth(20);
    m_runBar->addWidget(sep);
    m_drivesLabel = new QLabel(QStringLiteral("Drives:"), m_runBar);
    m_drivesLabel->setObjectName(QStringLiteral("lblDrives"));
    m_drivesLabel->setFixedWidth(49);
    m_drivesLabel->setFont(f13);
    m_runBar->addWidget(m_drivesLabel);
}

void MainWindow::buildDriveBar()
{
    static const char *icons[] = {"drive-removable-media", "drive-harddisk", "media-optical",
                                  "folder-remote"};
    for (const core::Volume &v : core::mountedVolumes()) {
        auto *b = new QToolButton(m_runBar);
        b->setObjectName(QStringLiteral("drive:") + v.mountPoint);
        b->setText(v.caption);
        b->setToolTip(v.mountPoint);
        b->setIcon(QIcon::fromTheme(QLatin1String(icons[qBound(0, int(v.kind), 3)])));
        b->setProperty("driveKind", int(v.kind));
        b->setProperty("mountPoint", v.mountPoint);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setLayoutDirection(Qt::RightToLeft); // the icon right of the caption
        b->setAutoRaise(true);
        b->setMinimumWidth(40);
        const QString mp = v.mountPoint;
        connect(b, &QToolButton::clicked, this, [this, mp] {
            if (ExplorerWindow *c = activeExplorer())
                c->navigateTo(mp);
        });
        m_runBar->addWidget(b);
        driveButtons << b;
    }
}

void MainWindow::wireSubsystems()
{
    auto c = [this](const char *name) { return command(name); };
    wireFilterCommands(this, {c("actFileFilter"), c("actNoFilter"), c("GoToFolder1")});
    wirePreviewCommands(this, c("actPreview"));
    m_fileCommands =
        wireFileCommands(this, {c("actCut"), c("actCopy"), c("actPaste"), c("actDelete"), c("Folder1"),
                                c("Shortcut1"), c("Open1"), c("OpenWithAssociate1"), c("CreateShortcut1"),
                                c("Rename1"), c("Properties1"), c("Destroy1"), c("Find1")});
    wireTrashCommands(this, {c("actRestore"), c("actDeletePermanently"), c("actEmptyTrash"), c("actDelete")});
    wireUndoCommand(this, c("Undo1"));
    wireToolCommands(this, {c("Encrypt1"), c("Decrypt1"), c("FolderSizes1")});
    wireFileUtilCommands(this, {c("GroupRename1"), c("ChangeDateTime1")});
    wireLauncherCommands(
        this, {c("MapNetworkDrive1"),
               c("DisconnectNetworkDrive1"),
               c("ControlPanel1"),
               c("ClipboardViewer1"),
               c("Calculator1"),
               c("DOSPrompt1"),
               c("FormatDiskette1"),
               c("CopyDiskette1"),
               c("ConfigureUserTools1"),
               {c("mnuUserTool1"), c("mnuUserTool2"), c("mnuUserTool3"), c("mnuUserTool4"), c("mnuUserTool5"),
                c("mnuUserTool6"), c("mnuUserTool7"), c("mnuUserTool8"), c("mnuUserTool9")},
               m_runBox,
               m_runButton});
    wireOptionsCommands(this, {c("Options1"), c("actSysInfo")});
    wireArchiveCommands(this, {c("actZip"), c("actUnzip")});
    wireGraphicsCommands(this, {c("actConvert"), c("actThumbnail")});
}

void MainWindow::connectCommands()
{
    auto on = [this](const char *name, auto &&fn) { connect(command(name), &QAction::triggered, this, fn); };
    on("actNewWindow", [this] { newWindow(); });
    on("actTileHoriz", [this] { tileHorizontally(); });
    on("actTileVert", [this] { tileVertically(); });
    on("actCascade", [this] { cascade(); });
    on("Exit1", [this] { close(); });
    on("About1", [this] { AboutDialog::execute(this); });
    on("HelpContents1", [this] { helpContents(); });
    const char *styles[] = {"actLargeIcons", "actSmallIcons", "actList", "actDetails"};
    for (int style = 0; style < 4; ++style)
        on(styles[style], [this, style] { setViewStyle(style); });
    // Every explorer window follows at once, and so do those opened later.
    QAction *showHidden = command("actShowHiddenFiles");
    showHidden->setChecked(showHiddenFiles());
    connect(showHidden, &QAction::toggled, this, [this](bool on) {
        m_settings->setBoolean(QStringLiteral("ShowHiddenFiles"), on);
        applyListingSettings();
    });
    on("actRefresh", [this] {
        for (ExplorerWindow *c : explorerWindows())
            c->refresh();
    });
    auto withList = [this](void (explorer::FileListView::*change)()) {
        return [this, change] {
            if (ExplorerWindow *c = activeExplorer()) {
                c->list()->setFocus();
                (c->list()->*change)();
            }
        };
    };
    on("SelectAll1", withList(&explorer::FileListView::selectAll));
    on("DeselectAll1", withList(&explorer::FileListView::deselectAll));
    on("InvertSelection1", withList(&explorer::FileListView::invertSelection));
    on("actExpandFolder", [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->tree()->expandAllBelow(c->tree()->selectedNode());
    });
    on("actCollapseFolder", [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->tree()->collapseAllBelow(c->tree()->selectedNode());
    });
    on("actExpandDrive", [this] { expandDrive(true); });
    on("actCollapseDrive", [this] { expandDrive(false); });
    const std::pair<const char *, int> sorts[] = {
        {"ByName1", 1}, {"BySize1", 2}, {"ByType1", 3}, {"ByDate1", 4}, {"ByExtension1", 0}};
    for (auto [name, mode] : sorts)
        on(name, [this, mode] {
            if (ExplorerWindow *c = activeExplorer())
                c->setSortMode(mode);
        });
    on("actBack", [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->goBack();
    });
    on("actForward", [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->goForward();
    });
    on("actUp", [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->goUp();
    });
}

void MainWindow::historyMoved()
{
    if (ExplorerWindow *c = activeExplorer()) {
        command("actBack")->setEnabled(c->history().canBack());
        command("actForward")->setEnabled(c->history().canForward());
    }
}

void MainWindow::showHistoryMenu(QMenu *menu, bool back)
{
    menu->clear();
    ExplorerWindow *c = activeExplorer();
    if (!c)
        return;
    const QString current = c->currentLocation();
    const auto items = back ? c->history().backMenu(current) : c->history().forwardMenu(current);
    QPointer<ExplorerWindow> target(c);
    for (const auto &item : items) {
        QAction *a = menu->addAction(item.caption);
        const int index = item.index;
        connect(a, &QAction::triggered, this, [target, index] {
            if (target)
                target->goToHistoryEntry(index);
        });
    }
}

void MainWindow::expandDrive(bool expand)
{
    if (ExplorerWindow *c = activeExplorer())
        c->expandDrive(expand);
}

void MainWindow::setViewStyle(int style)
{
    if (ExplorerWindow *c = activeExplorer())
        c->setViewStyle(style);
    checkViewStyle(style);
}

void MainWindow::checkViewStyle(int style)
{
    const char *styles[] = {"actLargeIcons", "actSmallIcons", "actList", "actDetails"};
    command(styles[qBound(0, style, 3)])->setChecked(true);
}

void MainWindow::applyFocusRules(widgets::FocusArea area)
{
    // Nothing in a trash is renamed; the Trash itself lists no file to rename or link to (in a
    // trashed folder Rename stays, to say why it does nothing).
    if (const ExplorerWindow *c = activeExplorer()) {
        enableCommand(command("GroupRename1"), !c->isReadOnlyPlace());
        enableCommand(command("Rename1"), !c->showsTrash());
        enableCommand(command("CreateShortcut1"), !c->showsTrash());
    }
    if (area == widgets::FocusArea::None)
        return;
    // The Trash holds no files or folders these commands could take; in a trashed folder the
    // items are only looked at, so what changes them in place stays off.
    const ExplorerWindow *c = activeExplorer();
    const bool trash = c && c->showsTrash();
    const bool readOnly = c && c->isReadOnlyPlace();
    auto changesInPlace = [](const char *name) {
        for (const char *n : {"Destroy1", "ChangeDateTime1", "Encrypt1", "Decrypt1"})
            if (qstrcmp(name, n) == 0)
                return true;
        return false;
    };
    for (const commands::CommandRow &row : commands::Commands) {
        if (row.focus == commands::FocusRule::None)
            continue;
        const bool on = !trash && !(readOnly && changesInPlace(row.name)) &&
                        (area == widgets::FocusArea::List ||
                         (area == widgets::FocusArea::Tree && row.focus == commands::FocusRule::ListOrTree));
        enableCommand(command(row.name), on);
    }
}

void MainWindow::onExplorerActivated(ExplorerWindow *window)
{
    m_active = window;
    checkViewStyle(window->viewStyle());
    updatePasteCommand();
}

void MainWindow::onExplorerItemSelected(const QString &path, bool isFolder)
{
    enableCommand(command("OpenWithAssociate1"), !isFolder);
    const QString ext = core::upperExtension(path);
    enableCommand(command("actUnzip"), ext == QLatin1String(".ZIP"));
    enableCommand(command("actConvert"), core::isPictureExtension(ext));
}

void MainWindow::onExplorerFolderChanged(const QString &path)
{
    auto *window = qobject_cast<ExplorerWindow *>(sender());
    if (window)
        command("actBack")->setEnabled(window->history().backEnabledAfterAdd());
    QAction *newFolder = command("Folder1"), *newShortcut = command("Shortcut1");
    // Nothing is made in a trash.
    newFolder->setEnabled(!path.isEmpty() && !(window && window->isReadOnlyPlace()) &&
                          isAvailable(newFolder));
    newShortcut->setEnabled(newFolder->isEnabled() && isAvailable(newShortcut));
}

int MainWindow::explorerWindowCount() const
{
    return int(mdiArea->subWindowList().size()) - (m_preview ? 1 : 0);
}

QList<ExplorerWindow *> MainWindow::explorerWindows() const
{
    QList<ExplorerWindow *> list;
    for (QMdiSubWindow *w : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto *c = qobject_cast<ExplorerWindow *>(w->widget()))
            list << c;
    return list;
}

ExplorerWindow *MainWindow::activeExplorer() const
{
    // The current child stays current while a dialog has the focus.
    if (QMdiSubWindow *w = mdiArea->currentSubWindow())
        if (auto *c = qobject_cast<ExplorerWindow *>(w->widget()))
            return c;
    return m_active;
}

QString MainWindow::activeFolder() const
{
    ExplorerWindow *c = activeExplorer();
    return c ? c->folder() : QString();
}

QStringList MainWindow::activeSelection() const
{
    ExplorerWindow *c = activeExplorer();
    return c ? c->selectedPaths() : QStringList();
}

widgets::FocusArea MainWindow::activeFocus() const
{
    ExplorerWindow *c = activeExplorer();
    return c ? c->focusArea() : widgets::FocusArea::None;
}

void MainWindow::refreshTrees()
{
    for (ExplorerWindow *c : explorerWindows())
        c->tree()->refreshTree();
}

ExplorerWindow *MainWindow::openExplorerWindow()
{
    if (explorerWindowCount() >= 4)
        return nullptr;
    newWindow();
    return activeExplorer();
}

void MainWindow::showExplorerWindow(ExplorerWindow *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        mdiArea->setActiveSubWindow(sub);
    activateWindow();
    raise();
}

void MainWindow::forEachExplorerWindow(QObject *context, std::function<void(ExplorerWindow *)> fn)
{
    for (ExplorerWindow *c : explorerWindows())
        fn(c);
    m_explorerWatchers.append({context, std::move(fn)});
}

PreviewWindow *MainWindow::previewWindow() const
{
    return m_preview;
}

void MainWindow::setPreviewWindow(PreviewWindow *window)
{
    m_preview = window;
}

bool MainWindow::showHiddenFiles() const
{
    const QString key = QStringLiteral("ShowHiddenFiles");
    return m_settings->hasValue(key) ? m_settings->readBoolean(key)
                                     : m_settings->declaredDefault(key).toBool();
}

ExplorerSettings MainWindow::explorerSettings() const
{
    ExplorerSettings s;
    s.showHidden = showHiddenFiles();
    s.hideFolders = m_settings->readBoolean(QStringLiteral("ExcludeFolders"));
    s.gridLines = m_settings->readBoolean(QStringLiteral("GridLines"));
    s.font = m_listingFont;
    s.color = m_listingColor;
    return s;
}

void MainWindow::setListingFont(const QFont &font)
{
    setListingFont(font, m_listingColor);
}

void MainWindow::setListingFont(const QFont &font, const QColor &color)
{
    m_listingFont = font;
    m_listingColor = color;
    applyListingSettings();
}

void MainWindow::applyListingSettings()
{
    const ExplorerSettings s = explorerSettings();
    for (ExplorerWindow *c : explorerWindows())
        c->applySettings(s);
}

ExplorerWindow *MainWindow::createExplorer()
{
    auto *child = new ExplorerWindow(explorerSettings());
    connect(child, &ExplorerWindow::activated, this, &MainWindow::onExplorerActivated);
    connect(child, &ExplorerWindow::focusChanged, this, &MainWindow::applyFocusRules);
    connect(child, &ExplorerWindow::trashStateChanged, this, [this, child] {
        if (child == activeExplorer())
            applyFocusRules(child->focusArea());
    });
    connect(child, &ExplorerWindow::itemSelected, this, &MainWindow::onExplorerItemSelected);
    connect(child, &ExplorerWindow::folderChanged, this, &MainWindow::onExplorerFolderChanged);
    connect(child, &ExplorerWindow::historyChanged, this, [this, child] {
        if (child == activeExplorer())
            historyMoved();
    });
    connect(child, &ExplorerWindow::viewStyleChanged, this, [this, child](int style) {
        if (child == activeExplorer())
            checkViewStyle(style);
    });
    // The preview follows the item selected last; nothing happens while no preview is open.
    connect(child, &ExplorerWindow::previewRequested, this,
            [this](const QString &path, bool isFolder, qint64 size) {
                if (m_preview)
                    m_preview->ShowPreview(path, isFolder, size);
            });
    connect(child, &ExplorerWindow::previewCleared, this, [this] {
        if (m_preview)
            m_preview->ClearPreview();
    });
    connect(child, &ExplorerWindow::itemRemoved, this, [this, child] {
        if (m_preview) {
            m_preview->ClearPreview();
            child->clearSelectionText();
        }
    });
    QMdiSubWindow *sub = mdiArea->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(QIcon::fromTheme(QStringLiteral("system-file-manager")));
    connect(child, &ExplorerWindow::closing, this, &MainWindow::childClosing);
    connect(sub, &QObject::destroyed, this, [this] {
        if (m_destroying)
            return;
        enableCommand(command("actNewWindow"), explorerWindowCount() < 4);
        rebuildWindowMenu();
        Q_EMIT explorerWindowsChanged();
    });
    for (qsizetype i = 0; i < m_explorerWatchers.size();) {
        if (!m_explorerWatchers[i].context) {
            m_explorerWatchers.removeAt(i);
            continue;
        }
        m_explorerWatchers[i++].fn(child);
    }
    return child;
}

void MainWindow::childClosing(ExplorerWindow *)
{
    command("actNewWindow")->setEnabled(true);
}

void MainWindow::newWindow()
{
    if (explorerWindowCount() >= 4)
        return;
    setUpdatesEnabled(false);
    ExplorerWindow *child = createExplorer();
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
    if (explorerWindowCount() == 1) {
        sub->showMaximized();
    } else {
        for (QMdiSubWindow *w : mdiArea->subWindowList())
            if (w->isMaximized())
                w->showNormal();
        sub->showNormal();
        mdiArea->setActiveSubWindow(sub);
        arrange();
    }
    child->navigateTo(homeFolder());
    child->tree()->expandOneLevel(child->tree()->selectedNode());
    command("actNewWindow")->setEnabled(explorerWindowCount() < 4);
    rebuildWindowMenu();
    setUpdatesEnabled(true);
    Q_EMIT explorerWindowsChanged();
}

// The windows an arrangement moves: the visible ones that are not minimized, oldest first.
static QList<QMdiSubWindow *> arrangedWindows(QMdiArea *area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : area->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized())
            windows << w;
    return windows;
}

// Cascades the visible MDI windows one title bar apart, each of a usable size (the area's own
// cascade sizes them by their size hints, which left bare title bars).
static void cascadeWindows(QMdiArea *area)
{
    const QList<QMdiSubWindow *> windows = arrangedWindows(area);
    if (windows.isEmpty())
        return;
    const int step = area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) + 4;
    const QList<QRect> rects =
        widgets::cascadeRects(area->viewport()->rect(), int(windows.size()), step, QSize(360, 260));
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isMaximized())
            windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
        windows[i]->raise();
    }
}

// Tiles the visible MDI windows in one column (one above the other) or one row.
static void tileLine(QMdiArea *area, bool vertical)
{
    const QList<QMdiSubWindow *> windows = arrangedWindows(area);
    if (windows.isEmpty())
        return;
    const QRect r = area->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        if (vertical) {
            const int x0 = r.width() * i / n, x1 = r.width() * (i + 1) / n;
            w->setGeometry(x0, 0, x1 - x0, r.height());
        } else {
            const int y0 = r.height() * i / n, y1 = r.height() * (i + 1) / n;
            w->setGeometry(0, y0, r.width(), y1 - y0);
        }
    }
}

void MainWindow::arrange()
{
    switch (m_arrangeMode) {
    case ArrangeMode::Cascade:
        cascadeWindows(mdiArea);
        break;
    case ArrangeMode::Vertical:
        tileVertically();
        break;
    case ArrangeMode::None:
    case ArrangeMode::Horizontal: {
        // Tiles one above the other without taking that as the arrangement.
        const ArrangeMode keep = m_arrangeMode;
        tileHorizontally();
        m_arrangeMode = keep;
        break;
    }
    }
}

void MainWindow::tileHorizontally()
{
    tileLine(mdiArea, false);
    m_arrangeMode = ArrangeMode::Horizontal;
}

void MainWindow::tileVertically()
{
    tileLine(mdiArea, true);
    m_arrangeMode = ArrangeMode::Vertical;
}

void MainWindow::cascade()
{
    cascadeWindows(mdiArea);
    m_arrangeMode = ArrangeMode::Cascade;
}

void MainWindow::rebuildWindowMenu()
{
    QMenu *windowMenu = m_menus.value(int(commands::MenuId::Window));
    for (QAction *a : m_windowListActions) {
        windowMenu->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions << windowMenu->addSeparator();
    int n = 1;
    for (QMdiSubWindow *w : windows) {
        QAction *a = windowMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdiArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { mdiArea->setActiveSubWindow(w); });
        m_windowListActions << a;
    }
}

void MainWindow::updatePasteCommand()
{
    enableCommand(command("actPaste"), desktop::hasFileUris(QApplication::clipboard()->mimeData()));
}

void MainWindow::helpContents()
{
    m_help = HelpWindow::showHelp(m_help, this);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_saved = false;
    if (!m_shownOnce) {
        m_shownOnce = true;
        restoreWindows();
    }
}

void MainWindow::restoreWindows()
{
    command("actPreview")->setChecked(false);
    const int saved = m_settings->readInteger(QStringLiteral("NumChildren"));
    if (saved <= 0) {
        newWindow();
    } else {
        const int n = qMin(saved, 4);
        for (int i = 1; i <= n; ++i) {
            const QString k = QString::number(i);
            ExplorerWindow *child = createExplorer();
            QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
            const int state = m_settings->readInteger(QStringLiteral("State") + k);
            sub->setGeometry(m_settings->readInteger(QStringLiteral("Left") + k),
                             m_settings->readInteger(QStringLiteral("Top") + k),
                             qMax(120, m_settings->readInteger(QStringLiteral("Width") + k)),
                             qMax(80, m_settings->readInteger(QStringLiteral("Height") + k)));
            if (state == 2)
                sub->showMaximized();
            else if (state == 1)
                sub->showMinimized();
            else
                sub->showNormal();
            child->list()->setViewStyle(m_settings->readInteger(QStringLiteral("View") + k));
            child->navigateTo(homeFolder());
            child->tree()->expandOneLevel(child->tree()->selectedNode());
        }
        enableCommand(command("actNewWindow"), explorerWindowCount() < 4);
        command("actNewWindow")->setEnabled(explorerWindowCount() < 4);
        if (ExplorerWindow *c = activeExplorer())
            c->activate();
    }
    buildDriveBar();
    const QString limitKey = QStringLiteral("MaxPreviewSize");
    if (m_settings->readInteger(limitKey) == 0)
        m_settings->setInteger(limitKey, m_settings->declaredDefault(limitKey).toInt());
    m_arrangeMode = ArrangeMode::None;
    rebuildWindowMenu();
    // The preview window opens again when it was open at the last exit.
    if (m_settings->readBoolean(QStringLiteral("PreviewOpen")))
        openPreviewWindow(this, command("actPreview"), false);
    Q_EMIT explorerWindowsChanged();
    Q_EMIT windowsRestored();
}

void MainWindow::storeLayout()
{
    core::SettingsStore *s = m_settings;
    s->setInteger(QStringLiteral("NumChildren"), explorerWindowCount());
    s->setBoolean(QStringLiteral("PreviewOpen"), m_preview != nullptr);
    int n = 0;
    for (QMdiSubWindow *w : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        auto *c = qobject_cast<ExplorerWindow *>(w->widget());
        if (!c)
            continue;
        if (++n > 4)
            break;
        const QString k = QString::number(n);
        const QRect g = w->geometry();
        s->setInteger(QStringLiteral("Top") + k, g.top());
        s->setInteger(QStringLiteral("Left") + k, g.left());
        s->setInteger(QStringLiteral("Height") + k, g.height());
        s->setInteger(QStringLiteral("Width") + k, g.width());
        s->setInteger(QStringLiteral("State") + k, w->isMaximized() ? 2 : (w->isMinimized() ? 1 : 0));
        s->setInteger(QStringLiteral("View") + k, c->viewStyle());
    }
    // The listing font's seven values; the store writes them only when they differ from the design font.
    core::writeFontSettings(*s, QStringLiteral("frmMain"),
                            widgets::fontValues(m_listingFont, m_listingColor));

    core::WindowPlacement p;
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.left = g.left();
    p.top = g.top();
    p.width = g.width();
    p.height = g.height();
    p.state = isMaximized() ? 2 : (isMinimized() ? 1 : 0);
    p.mainForm = true;
    if (QScreen *sc = screen())
        p.screenRes = QStringLiteral("%1x%2").arg(sc->size().width()).arg(sc->size().height());
    s->setPlacement(p);
}

void MainWindow::restorePlacement()
{
    const core::WindowPlacement p = m_settings->placement();
    QRect g(0, 0, 635, 418);
    if (p.width && *p.width > 0)
        g.setWidth(*p.width);
    if (p.height && *p.height > 0)
        g.setHeight(*p.height);
    if (p.left && p.top)
        g.moveTopLeft(QPoint(*p.left, *p.top));
    // Every screen counts: a window saved on a second monitor comes back there.
    QList<QRect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen *sc : QGuiApplication::screens())
        if (sc != QGuiApplication::primaryScreen())
            screens << sc->availableGeometry();
    setGeometry(widgets::placeOnScreens(g, p.left && p.top, screens));
    if (p.state == 2)
        setWindowState(Qt::WindowMaximized);
    else if (p.state == 1)
        setWindowState(Qt::WindowMinimized);
}

bool MainWindow::saveSettings()
{
    if (m_settings->save())
        return true;
    widgets::AppMessageBox(
        QStringLiteral("The settings could not be saved: %1").arg(m_settings->errorString()),
        QStringLiteral("Error"), core::MbIconError | core::MbOk);
    return false;
}

void MainWindow::saveOnClose()
{
    if (m_saved)
        return;
    m_saved = true;
    m_settings->save(); // no one is asked now: the program is ending
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_sessionEnding) {
        // No one is left to answer, and the session kills what stays: running work is
        // cancelled (a cancelled job leaves no half-written target) and waited for.
        m_runningJobs->cancelAll();
    } else if (!m_runningJobs->endAll()) {
        // Work still running (a paste, an encryption, a Destroy...) is cancelled and waited
        // for, or the window stays.
        event->ignore();
        return;
    }
    saveOnClose();
    mdiArea->closeAllSubWindows();
    event->accept();
}

void MainWindow::endSession()
{
    if (m_sessionEnding)
        return; // a second signal: the close is under way
    m_sessionEnding = true;
    // Open dialogs (a question about running work among them) are cancelled first, so their
    // own event loops have ended when the window closes under them.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->reject();
    QMetaObject::invokeMethod(this, &MainWindow::finishSession, Qt::QueuedConnection);
}

void MainWindow::finishSession()
{
    close();
    Q_EMIT sessionEnded();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        updatePasteCommand();
}
