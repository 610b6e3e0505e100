#include "app/ui/mainwindow.h"

#include "app/ui/aboutdialog.h"
#include "app/ui/helpwindow.h"
#include "app/ui/toolcommands.h"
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
#include "fileops/ui/filecommands_core.h"
#include "preview/ui/previewcommands.h"
#include "preview/ui/previewwindow.h"
#include "widgets/fontconversion.h"
#include "widgets/runningjobs.h"
#include "widgets/windowgeometry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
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
    PFormSettings1 = new core::SettingsStore(QStringLiteral("frmMain"), core::mainFormSettings(), this);
    core::bindFontSettings(*PFormSettings1, QStringLiteral("frmMain"), design);
    connect(PFormSettings1, &core::SettingsStore::preSave, this, &MainWindow::PFormSettings1PreSave);
    PFormSettings1->load();
    // The listing font is the main window's stored font (its design value when none is stored).
    m_listingFont = widgets::fontFromValues(
        core::readFontSettings(*PFormSettings1, QStringLiteral("frmMain")), &m_listingColor);

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    // Before the commands: they hand their work to it.
    m_runningJobs = new widgets::RunningJobs(this);

    buildActions();
    buildMenus();
    buildToolbars();
    connectCommands();
    wireFilterCommands(this, {actFileFilter, actNoFilter, GoToFolder1});
    wirePreviewCommands(this, actPreview);
    m_fileCommands =
        wireFileCommands(this, {actCut, actCopy, actPaste, actDelete, Folder1, Shortcut1, Open1,
                                OpenWithAssociate1, CreateShortcut1, Rename1, Properties1, Destroy1, Find1});
    wireToolCommands(this, {Encrypt1, Decrypt1, FolderSizes1});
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
            UpdatePasteAction();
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

QAction *MainWindow::makeAction(const char *name, const QString &caption, const QString &hint,
                                const QString &icon, const QKeySequence &shortcut)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    if (!icon.isEmpty())
        a->setIcon(QIcon::fromTheme(icon));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    a->setProperty("qvAvailable", true);
    addAction(a); // shortcuts work whichever child has the focus
    return a;
}

bool MainWindow::isAvailable(QAction *a) const
{
    return a && a->property("qvAvailable").toBool();
}

void MainWindow::setCommandAvailable(QAction *a, bool available)
{
    a->setProperty("qvAvailable", available);
    if (!available) {
        a->setEnabled(false);
        if (!a->toolTip().endsWith(QLatin1String(" (not available yet)")))
            a->setStatusTip(a->text().remove(QLatin1Char('&')) + QStringLiteral(" (not available yet)"));
    } else {
        a->setEnabled(true);
    }
}

void MainWindow::enableCommand(QAction *a, bool enabled)
{
    a->setEnabled(enabled && isAvailable(a));
}

void MainWindow::buildActions()
{
    using QKS = QKeySequence;
    actCut = makeAction("actCut", QStringLiteral("&Cut"), QStringLiteral("Cut"), QStringLiteral("edit-cut"),
                        QKS(Qt::CTRL | Qt::Key_X));
    actCopy = makeAction("actCopy", QStringLiteral("&Copy"), QStringLiteral("Copy"),
                         QStringLiteral("edit-copy"), QKS(Qt::CTRL | Qt::Key_C));
    actPaste = makeAction("actPaste", QStringLiteral("&Paste"), QStringLiteral("Paste"),
                          QStringLiteral("edit-paste"), QKS(Qt::CTRL | Qt::Key_V));
    actPaste->setEnabled(false);
    actBack =
        makeAction("actBack", QStringLiteral("Back"), QStringLiteral("Back"), QStringLiteral("go-previous"));
    actBack->setEnabled(false);
    actForward = makeAction("actForward", QStringLiteral("Forward"), QStringLiteral("Forward"),
                            QStringLiteral("go-next"));
    actForward->setEnabled(false);
    actUp = makeAction("actUp", QStringLiteral("Up"), QStringLiteral("Up One Level (Backspace)"),
                       QStringLiteral("go-up"));
    actLargeIcons = makeAction("actLargeIcons", QStringLiteral("&Large Icons"), QStringLiteral("Large Icons"),
                               QStringLiteral("view-list-icons"));
    actSmallIcons = makeAction("actSmallIcons", QStringLiteral("&Small Icons"), QStringLiteral("Small Icons"),
                               QStringLiteral("view-grid"));
    actList = makeAction("actList", QStringLiteral("Lis&t"), QStringLiteral("List"),
                         QStringLiteral("view-list-text"));
    actDetails = makeAction("actDetails", QStringLiteral("&Details"), QStringLiteral("Details"),
                            QStringLiteral("view-list-details"));
    m_viewGroup = new QActionGroup(this);
    for (QAction *a : {actLargeIcons, actSmallIcons, actList, actDetails}) {
        a->setCheckable(true);
        m_viewGroup->addAction(a);
    }
    actDetails->setChecked(true);
    actPreview = makeAction("actPreview", QStringLiteral("&Preview Window"), QStringLiteral("Preview Window"),
                            QStringLiteral("document-preview"), QKS(Qt::Key_F12));
    actPreview->setCheckable(true);
    actDelete = makeAction("actDelete", QStringLiteral("actDelete"), QStringLiteral("Delete"),
                           QStringLiteral("edit-delete"));
    actNewWindow = makeAction("actNewWindow", QStringLiteral("New"), QStringLiteral("New Window"),
                              QStringLiteral("window-new"), QKS(Qt::CTRL | Qt::Key_N));
    actCascade = makeAction("actCascade", QStringLiteral("Cascade"), QStringLiteral("Cascade"),
                            QStringLiteral("window-duplicate"), QKS(Qt::CTRL | Qt::Key_D));
    actTileHoriz =
        makeAction("actTileHoriz", QStringLiteral("Tile Horizontal"), QStringLiteral("Tile Horizontal"),
                   QStringLiteral("view-split-top-bottom"), QKS(Qt::CTRL | Qt::Key_H));
    actTileVert = makeAction("actTileVert", QStringLiteral("Tile Vertical"), QStringLiteral("Tile Vertical"),
                             QStringLiteral("view-split-left-right"), QKS(Qt::CTRL | Qt::Key_R));
    actRefresh = makeAction("actRefresh", QStringLiteral("&Refresh"), QStringLiteral("Refresh"),
                            QStringLiteral("view-refresh"), QKS(Qt::Key_F5));
    actZip = makeAction("actZip", QStringLiteral("Create &Zip File"), QStringLiteral("Create Zip File"),
                        QStringLiteral("package-x-generic"), QKS(Qt::CTRL | Qt::Key_Z));
    actUnzip = makeAction("actUnzip", QStringLiteral("Unzip File"), QStringLiteral("Unzip File"),
                          QStringLiteral("archive-extract"), QKS(Qt::CTRL | Qt::Key_U));
    actExpandDrive = makeAction("actExpandDrive", QStringLiteral("E&xpand Drive"),
                                QStringLiteral("Expand Drive"), QString());
    actCollapseDrive = makeAction("actCollapseDrive", QStringLiteral("C&ollapse Drive"),
                                  QStringLiteral("Collapse Drive"), QString());
    actExpandFolder = makeAction("actExpandFolder", QStringLiteral("&Expand Folder"),
                                 QStringLiteral("Expand Folder"), QStringLiteral("list-add"));
    actCollapseFolder = makeAction("actCollapseFolder", QStringLiteral("&Collapse Folder"),
                                   QStringLiteral("Collapse Folder"), QStringLiteral("list-remove"));
    actFileFilter = makeAction("actFileFilter", QStringLiteral("&File Filter"), QStringLiteral("File Filter"),
                               QStringLiteral("view-filter"), QKS(Qt::Key_F11));
    actNoFilter = makeAction("actNoFilter", QStringLiteral("&No Filter"), QStringLiteral("No Filter"),
                             QStringLiteral("edit-clear"), QKS(Qt::CTRL | Qt::Key_F11));
    actConvert = makeAction("actConvert", QStringLiteral("Con&vert Graphic"),
                            QStringLiteral("Convert Graphic"), QStringLiteral("image-x-generic"));
    actThumbnail = makeAction("actThumbnail", QStringLiteral("&Graphic Thumbnails"), QString(), QString());
    actSysInfo = makeAction("actSysInfo", QStringLiteral("System Information"), QString(), QString());

    auto item = [this](const char *name, const QString &caption, const QKeySequence &shortcut = {}) {
        return makeAction(name, caption, QString(), QString(), shortcut);
    };
    using QKS = QKeySequence;
    Folder1 = item("Folder1", QStringLiteral("&Folder"), QKS(Qt::CTRL | Qt::Key_E));
    Shortcut1 = item("Shortcut1", QStringLiteral("&Shortcut"), QKS(Qt::CTRL | Qt::Key_S));
    Open1 = item("Open1", QStringLiteral("&Open"));
    OpenWithAssociate1 = item("OpenWithAssociate1", QStringLiteral("Open &With/Associate"));
    CreateShortcut1 = item("CreateShortcut1", QStringLiteral("Create &Shortcut"));
    Rename1 = item("Rename1", QStringLiteral("&Rename"), QKS(Qt::Key_F2));
    GroupRename1 = item("GroupRename1", QStringLiteral("&Group Rename"), QKS(Qt::CTRL | Qt::Key_F2));
    Properties1 = item("Properties1", QStringLiteral("P&roperties"));
    ChangeDateTime1 = item("ChangeDateTime1", QStringLiteral("&Change Date/Time"));
    Encrypt1 = item("Encrypt1", QStringLiteral("&Encrypt"));
    Decrypt1 = item("Decrypt1", QStringLiteral("Decr&ypt"));
    Destroy1 = item("Destroy1", QStringLiteral("Destroy"));
    Exit1 = item("Exit1", QStringLiteral("E&xit"));
    SelectAll1 = item("SelectAll1", QStringLiteral("&Select All"), QKS(Qt::CTRL | Qt::Key_A));
    DeselectAll1 = item("DeselectAll1", QStringLiteral("&Deselect All"), QKS(Qt::CTRL | Qt::Key_L));
    InvertSelection1 =
        item("InvertSelection1", QStringLiteral("&Invert Selection"), QKS(Qt::CTRL | Qt::Key_I));
    GoToFolder1 = item("GoToFolder1", QStringLiteral("&Go To Folder"), QKS(Qt::CTRL | Qt::Key_G));
    ByName1 = item("ByName1", QStringLiteral("By &Name"));
    BySize1 = item("BySize1", QStringLiteral("By &Size"));
    ByType1 = item("ByType1", QStringLiteral("By &Type"));
    ByDate1 = item("ByDate1", QStringLiteral("By &Date"));
    ByExtension1 = item("ByExtension1", QStringLiteral("By &Extension"));
    FolderSizes1 = item("FolderSizes1", QStringLiteral("Folder &Sizes"));
    Find1 = item("Find1", QStringLiteral("&Find"), QKS(Qt::CTRL | Qt::Key_F));
    MapNetworkDrive1 = item("MapNetworkDrive1", QStringLiteral("&Map Network Drive"));
    DisconnectNetworkDrive1 = item("DisconnectNetworkDrive1", QStringLiteral("&Disconnect Network Drive"));
    ControlPanel1 = item("ControlPanel1", QStringLiteral("&Control Panel"));
    ClipboardViewer1 = item("ClipboardViewer1", QStringLiteral("Clipboard &Viewer"));
    Calculator1 = item("Calculator1", QStringLiteral("Calc&ulator"));
    DOSPrompt1 = item("DOSPrompt1", QStringLiteral("DOS &Prompt"));
    FormatDiskette1 = item("FormatDiskette1", QStringLiteral("Forma&t Diskette"));
    CopyDiskette1 = item("CopyDiskette1", QStringLiteral("Cop&y Diskette"));
    Options1 = item("Options1", QStringLiteral("&Options"));
    ConfigureUserTools1 = item("ConfigureUserTools1", QStringLiteral("Co&nfigure User Tools"));
    for (int i = 0; i < 9; ++i) {
        mnuUserTool[i] = item(QStringLiteral("mnuUserTool%1").arg(i + 1).toLatin1().constData(), QString());
        mnuUserTool[i]->setObjectName(QStringLiteral("mnuUserTool%1").arg(i + 1));
        mnuUserTool[i]->setData(i + 1);
        mnuUserTool[i]->setVisible(false);
    }
    HelpContents1 = item("HelpContents1", QStringLiteral("&Contents"), QKS(Qt::Key_F1));
    About1 = item("About1", QStringLiteral("&About"));

    // Commands that later parts of the program provide: present, but off until they exist.
    for (QAction *a : {actCut,
                       actCopy,
                       actPaste,
                       actDelete,
                       actPreview,
                       actZip,
                       actUnzip,
                       actConvert,
                       actThumbnail,
                       actSysInfo,
                       actFileFilter,
                       actNoFilter,
                       Folder1,
                       Shortcut1,
                       Open1,
                       OpenWithAssociate1,
                       CreateShortcut1,
                       Rename1,
                       GroupRename1,
                       Properties1,
                       ChangeDateTime1,
                       Encrypt1,
                       Decrypt1,
                       Destroy1,
                       GoToFolder1,
                       FolderSizes1,
                       Find1,
                       MapNetworkDrive1,
                       DisconnectNetworkDrive1,
                       ControlPanel1,
                       ClipboardViewer1,
                       Calculator1,
                       DOSPrompt1,
                       FormatDiskette1,
                       CopyDiskette1,
                       Options1,
                       ConfigureUserTools1})
        setCommandAvailable(a, false);
}

void MainWindow::buildMenus()
{
    QMenuBar *mb = menuBar();
    mb->setObjectName(QStringLiteral("MainMenu1"));
    FFile1 = mb->addMenu(QStringLiteral("&File"));
    FFile1->setObjectName(QStringLiteral("FFile1"));
    QMenu *newMenu = FFile1->addMenu(QStringLiteral("&New"));
    newMenu->setObjectName(QStringLiteral("New2"));
    newMenu->addAction(Folder1);
    newMenu->addAction(Shortcut1);
    FFile1->addSeparator();
    FFile1->addAction(Open1);
    FFile1->addAction(OpenWithAssociate1);
    FFile1->addSeparator();
    FFile1->addAction(CreateShortcut1);
    QAction *delete1 = FFile1->addAction(QStringLiteral("&Delete"));
    delete1->setObjectName(QStringLiteral("Delete1"));
    connect(delete1, &QAction::triggered, actDelete, &QAction::trigger);
    connect(actDelete, &QAction::enabledChanged, delete1, &QAction::setEnabled);
    delete1->setEnabled(actDelete->isEnabled());
    FFile1->addAction(Rename1);
    FFile1->addAction(GroupRename1);
    FFile1->addAction(Properties1);
    FFile1->addAction(ChangeDateTime1);
    FFile1->addSeparator();
    FFile1->addAction(actZip);
    FFile1->addAction(actUnzip);
    FFile1->addSeparator();
    FFile1->addAction(actConvert);
    FFile1->addAction(Encrypt1);
    FFile1->addAction(Decrypt1);
    FFile1->addAction(Destroy1);
    FFile1->addSeparator();
    FFile1->addAction(Exit1);

    Edit1 = mb->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->addAction(actCut);
    Edit1->addAction(actCopy);
    Edit1->addAction(actPaste);
    Edit1->addSeparator();
    Edit1->addAction(SelectAll1);
    Edit1->addAction(DeselectAll1);
    Edit1->addAction(InvertSelection1);
    Edit1->addSeparator();
    Edit1->addAction(GoToFolder1);
    connect(Edit1, &QMenu::aboutToShow, this, &MainWindow::UpdatePasteAction);

    View1 = mb->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    View1->addActions({actLargeIcons, actSmallIcons, actList, actDetails});
    View1->addSeparator();
    View1->addActions({actExpandFolder, actCollapseFolder, actExpandDrive, actCollapseDrive});
    View1->addSeparator();
    QMenu *arrange = View1->addMenu(QStringLiteral("&Arrange Icons"));
    arrange->setObjectName(QStringLiteral("ArrangeIcons1"));
    arrange->addActions({ByName1, BySize1, ByType1, ByDate1, ByExtension1});
    View1->addAction(actRefresh);
    View1->addSeparator();
    View1->addActions({actFileFilter, actNoFilter});
    View1->addSeparator();
    View1->addActions({actPreview, actThumbnail, FolderSizes1});

    Tools1 = mb->addMenu(QStringLiteral("&Tools"));
    Tools1->setObjectName(QStringLiteral("Tools1"));
    Tools1->addAction(Find1);
    Tools1->addSeparator();
    Tools1->addActions({MapNetworkDrive1, DisconnectNetworkDrive1});
    Tools1->addSeparator();
    Tools1->addActions({actSysInfo, ControlPanel1, ClipboardViewer1, Calculator1, DOSPrompt1});
    Tools1->addSeparator();
    Tools1->addActions({FormatDiskette1, CopyDiskette1});
    Tools1->addSeparator();
    Tools1->addAction(Options1);
    Tools1->addSeparator();
    Tools1->addAction(ConfigureUserTools1);
    Tools1->addSeparator();
    for (QAction *a : mnuUserTool)
        Tools1->addAction(a);

    Window1 = mb->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    Window1->addActions({actNewWindow, actTileHoriz, actTileVert, actCascade});
    connect(Window1, &QMenu::aboutToShow, this, &MainWindow::rebuildWindowMenu);

    Help1 = mb->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->addAction(HelpContents1);
    Help1->addSeparator();
    Help1->addAction(About1);

    mnuBack = new QMenu(this);
    mnuBack->setObjectName(QStringLiteral("mnuBack"));
    mnuForward = new QMenu(this);
    mnuForward->setObjectName(QStringLiteral("mnuForward"));
    connect(mnuBack, &QMenu::aboutToShow, this, [this] { showHistoryMenu(mnuBack, true); });
    connect(mnuForward, &QMenu::aboutToShow, this, [this] { showHistoryMenu(mnuForward, false); });
}

void MainWindow::buildToolbars()
{
    ToolBar1 = addToolBar(QStringLiteral("Commands"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    auto button = [this](QAction *a, const char *name) {
        ToolBar1->addAction(a);
        if (QWidget *w = ToolBar1->widgetForAction(a))
            w->setObjectName(QLatin1String(name));
    };
    button(actBack, "butBack");
    button(actForward, "butForward");
    for (auto [a, menu] : {std::pair{actBack, mnuBack}, std::pair{actForward, mnuForward}}) {
        auto *tb = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(a));
        tb->setMenu(menu);
        tb->setPopupMode(QToolButton::MenuButtonPopup);
        tb->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tb, &QWidget::customContextMenuRequested, this,
                [tb, menu](const QPoint &p) { menu->popup(tb->mapToGlobal(p)); });
    }
    button(actUp, "butUp");
    ToolBar1->addSeparator();
    button(actCut, "butCut");
    button(actCopy, "butCopy");
    button(actPaste, "butPaste");
    button(actDelete, "butDelete");
    ToolBar1->addSeparator();
    button(actLargeIcons, "butLargeIcons");
    button(actSmallIcons, "butSmallIcons");
    button(actList, "butList");
    button(actDetails, "butDetails");
    ToolBar1->addSeparator();
    button(actExpandFolder, "butExpand");
    button(actCollapseFolder, "butCollapse");
    button(actFileFilter, "butFileFilter");
    button(actNoFilter, "butNoFilter");
    button(actRefresh, "butRefresh");
    button(actPreview, "butPreview");
    ToolBar1->addSeparator();
    button(actNewWindow, "butNewWindow");
    button(actTileHoriz, "butTileHoriz");
    button(actTileVert, "butTileVert");
    button(actCascade, "butCascade");
    ToolBar1->addSeparator();
    button(actZip, "butZip");
    button(actUnzip, "butUnzip");
    button(actConvert, "butConvert");

    addToolBarBreak();
    ToolBar2 = addToolBar(QStringLiteral("Run and drives"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar2->setFixedHeight(30);
    QFont f13 = font();
    f13.setPixelSize(13);
    Panel2 = new QLabel(QStringLiteral(" Run: "), ToolBar2);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(43);
    Panel2->setFont(f13);
    ToolBar2->addWidget(Panel2);
    cboRun = new QComboBox(ToolBar2);
    cboRun->setObjectName(QStringLiteral("cboRun"));
    cboRun->setEditable(true);
    cboRun->setFixedWidth(240);
    cboRun->setFont(f13);
    ToolBar2->addWidget(cboRun);
    cmdRun = new QPushButton(QStringLiteral("OK"), ToolBar2);
    cmdRun->setObjectName(QStringLiteral("cmdRun"));
    cmdRun->setFixedWidth(48);
    ToolBar2->addWidget(cmdRun);
    // The Run box comes with the launchers; until then it takes no input.
    cboRun->setEnabled(false);
    cmdRun->setEnabled(false);
    auto *sep = new QWidget(ToolBar2);
    sep->setObjectName(QStringLiteral("sepDrives"));
    sep->setFixedWidth(20);
    ToolBar2->addWidget(sep);
    lblDrives = new QLabel(QStringLiteral("Drives:"), ToolBar2);
    lblDrives->setObjectName(QStringLiteral("lblDrives"));
    lblDrives->setFixedWidth(49);
    lblDrives->setFont(f13);
    ToolBar2->addWidget(lblDrives);
}

void MainWindow::buildDriveBar()
{
    static const char *icons[] = {"drive-removable-media", "drive-harddisk", "media-optical",
                                  "folder-remote"};
    for (const core::Volume &v : core::mountedVolumes()) {
        auto *b = new QToolButton(ToolBar2);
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
        ToolBar2->addWidget(b);
        driveButtons << b;
    }
}

void MainWindow::connectCommands()
{
    connect(actNewWindow, &QAction::triggered, this, &MainWindow::actNewWindowExecute);
    connect(actTileHoriz, &QAction::triggered, this, &MainWindow::actTileHorizExecute);
    connect(actTileVert, &QAction::triggered, this, &MainWindow::actTileVertExecute);
    connect(actCascade, &QAction::triggered, this, &MainWindow::actCascadeExecute);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(About1, &QAction::triggered, this, [this] { AboutDialog::execute(this); });
    connect(HelpContents1, &QAction::triggered, this, &MainWindow::helpContents);
    connect(actLargeIcons, &QAction::triggered, this, [this] { setViewStyle(0); });
    connect(actSmallIcons, &QAction::triggered, this, [this] { setViewStyle(1); });
    connect(actList, &QAction::triggered, this, [this] { setViewStyle(2); });
    connect(actDetails, &QAction::triggered, this, [this] { setViewStyle(3); });
    connect(actRefresh, &QAction::triggered, this, [this] {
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
    connect(SelectAll1, &QAction::triggered, this, withList(&explorer::FileListView::selectAll));
    connect(DeselectAll1, &QAction::triggered, this, withList(&explorer::FileListView::deselectAll));
    connect(InvertSelection1, &QAction::triggered, this, withList(&explorer::FileListView::invertSelection));
    connect(actExpandFolder, &QAction::triggered, this, [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->tree()->expandAllBelow(c->tree()->selectedNode());
    });
    connect(actCollapseFolder, &QAction::triggered, this, [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->tree()->collapseAllBelow(c->tree()->selectedNode());
    });
    connect(actExpandDrive, &QAction::triggered, this, [this] { expandDrive(true); });
    connect(actCollapseDrive, &QAction::triggered, this, [this] { expandDrive(false); });
    const std::pair<QAction *, int> sorts[] = {
        {ByName1, 1}, {BySize1, 2}, {ByType1, 3}, {ByDate1, 4}, {ByExtension1, 0}};
    for (auto [a, mode] : sorts)
        connect(a, &QAction::triggered, this, [this, mode] {
            if (ExplorerWindow *c = activeExplorer())
                c->setSortMode(mode);
        });

    connect(actBack, &QAction::triggered, this, [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->goBack();
    });
    connect(actForward, &QAction::triggered, this, [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->goForward();
    });
    connect(actUp, &QAction::triggered, this, [this] {
        if (ExplorerWindow *c = activeExplorer())
            c->goUp();
    });
}

void MainWindow::historyMoved()
{
    if (ExplorerWindow *c = activeExplorer()) {
        actBack->setEnabled(c->history().canBack());
        actForward->setEnabled(c->history().canForward());
    }
}

void MainWindow::showHistoryMenu(QMenu *menu, bool back)
{
    menu->clear();
    ExplorerWindow *c = activeExplorer();
    if (!c)
        return;
    const QString current = c->folder();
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
    QAction *a[] = {actLargeIcons, actSmallIcons, actList, actDetails};
    a[qBound(0, style, 3)]->setChecked(true);
}

void MainWindow::setFocusCommands(bool fileItems, bool zip, bool unzip, bool convert)
{
    for (QAction *a : {OpenWithAssociate1, ChangeDateTime1, Encrypt1, Decrypt1, Destroy1})
        enableCommand(a, fileItems);
    enableCommand(actZip, zip);
    enableCommand(actUnzip, unzip);
    enableCommand(actConvert, convert);
}

void MainWindow::onExplorerActivated(ExplorerWindow *window)
{
    m_active = window;
    checkViewStyle(window->viewStyle());
    UpdatePasteAction();
}

void MainWindow::onExplorerFocusChanged(widgets::FocusArea area)
{
    switch (area) {
    case widgets::FocusArea::Tree:
        setFocusCommands(false, true, false, false);
        break;
    case widgets::FocusArea::List:
        setFocusCommands(true, true, true, true);
        break;
    case widgets::FocusArea::Location:
        setFocusCommands(false, false, false, false);
        break;
    case widgets::FocusArea::None:
        break;
    }
}

void MainWindow::onExplorerItemSelected(const QString &path, bool isFolder)
{
    enableCommand(OpenWithAssociate1, !isFolder);
    const QString ext = core::upperExtension(path);
    enableCommand(actUnzip, ext == QLatin1String(".ZIP"));
    enableCommand(actConvert, core::isPictureExtension(ext));
}

void MainWindow::onExplorerFolderChanged(const QString &path)
{
    if (auto *window = qobject_cast<ExplorerWindow *>(sender()))
        actBack->setEnabled(window->history().backEnabledAfterAdd());
    Folder1->setEnabled(!path.isEmpty() && isAvailable(Folder1));
    Shortcut1->setEnabled(Folder1->isEnabled() && isAvailable(Shortcut1));
}

int MainWindow::ExplorerWindowCount() const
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
    if (ExplorerWindowCount() >= 4)
        return nullptr;
    actNewWindowExecute();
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

ExplorerSettings MainWindow::explorerSettings() const
{
    ExplorerSettings s;
    s.hideFolders = PFormSettings1->readBoolean(QStringLiteral("ExcludeFolders"));
    s.gridLines = PFormSettings1->readBoolean(QStringLiteral("GridLines"));
    s.font = m_listingFont;
    return s;
}

void MainWindow::setListingFont(const QFont &font)
{
    m_listingFont = font;
    const ExplorerSettings s = explorerSettings();
    for (ExplorerWindow *c : explorerWindows())
        c->applySettings(s);
}

ExplorerWindow *MainWindow::createExplorer()
{
    auto *child = new ExplorerWindow(explorerSettings());
    connect(child, &ExplorerWindow::activated, this, &MainWindow::onExplorerActivated);
    connect(child, &ExplorerWindow::focusChanged, this, &MainWindow::onExplorerFocusChanged);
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
        enableCommand(actNewWindow, ExplorerWindowCount() < 4);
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
    actNewWindow->setEnabled(true);
}

void MainWindow::actNewWindowExecute()
{
    if (ExplorerWindowCount() >= 4)
        return;
    setUpdatesEnabled(false);
    ExplorerWindow *child = createExplorer();
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
    if (ExplorerWindowCount() == 1) {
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
    actNewWindow->setEnabled(ExplorerWindowCount() < 4);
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
        actTileVertExecute();
        break;
    case ArrangeMode::None:
    case ArrangeMode::Horizontal: {
        // Tiles one above the other without taking that as the arrangement.
        const ArrangeMode keep = m_arrangeMode;
        actTileHorizExecute();
        m_arrangeMode = keep;
        break;
    }
    }
}

void MainWindow::actTileHorizExecute()
{
    tileLine(mdiArea, false);
    m_arrangeMode = ArrangeMode::Horizontal;
}

void MainWindow::actTileVertExecute()
{
    tileLine(mdiArea, true);
    m_arrangeMode = ArrangeMode::Vertical;
}

void MainWindow::actCascadeExecute()
{
    cascadeWindows(mdiArea);
    m_arrangeMode = ArrangeMode::Cascade;
}

void MainWindow::rebuildWindowMenu()
{
    for (QAction *a : m_windowListActions) {
        Window1->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions << Window1->addSeparator();
    int n = 1;
    for (QMdiSubWindow *w : windows) {
        QAction *a = Window1->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdiArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { mdiArea->setActiveSubWindow(w); });
        m_windowListActions << a;
    }
}

void MainWindow::UpdatePasteAction()
{
    enableCommand(actPaste, desktop::hasFileUris(QApplication::clipboard()->mimeData()));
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
        FormShow();
    }
}

void MainWindow::FormShow()
{
    actPreview->setChecked(false);
    const int saved = PFormSettings1->readInteger(QStringLiteral("NumChildren"));
    if (saved <= 0) {
        actNewWindowExecute();
    } else {
        const int n = qMin(saved, 4);
        for (int i = 1; i <= n; ++i) {
            const QString k = QString::number(i);
            ExplorerWindow *child = createExplorer();
            QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
            const int state = PFormSettings1->readInteger(QStringLiteral("State") + k);
            sub->setGeometry(PFormSettings1->readInteger(QStringLiteral("Left") + k),
                             PFormSettings1->readInteger(QStringLiteral("Top") + k),
                             qMax(120, PFormSettings1->readInteger(QStringLiteral("Width") + k)),
                             qMax(80, PFormSettings1->readInteger(QStringLiteral("Height") + k)));
            if (state == 2)
                sub->showMaximized();
            else if (state == 1)
                sub->showMinimized();
            else
                sub->showNormal();
            child->list()->setViewStyle(PFormSettings1->readInteger(QStringLiteral("View") + k));
            child->navigateTo(homeFolder());
            child->tree()->expandOneLevel(child->tree()->selectedNode());
        }
        enableCommand(actNewWindow, ExplorerWindowCount() < 4);
        actNewWindow->setEnabled(ExplorerWindowCount() < 4);
        if (ExplorerWindow *c = activeExplorer())
            c->activate();
    }
    buildDriveBar();
    const QString limitKey = QStringLiteral("MaxPreviewSize");
    if (PFormSettings1->readInteger(limitKey) == 0)
        PFormSettings1->setInteger(limitKey, PFormSettings1->declaredDefault(limitKey).toInt());
    m_arrangeMode = ArrangeMode::None;
    actExpandFolder->setShortcuts({QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)});
    actCollapseFolder->setShortcuts({QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)});
    actBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    actForward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    Properties1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    rebuildWindowMenu();
    // The preview window opens again when it was open at the last exit.
    if (PFormSettings1->readBoolean(QStringLiteral("PreviewOpen")))
        openPreviewWindow(this, actPreview, false);
    Q_EMIT explorerWindowsChanged();
}

void MainWindow::PFormSettings1PreSave()
{
    core::SettingsStore *s = PFormSettings1;
    s->setInteger(QStringLiteral("NumChildren"), ExplorerWindowCount());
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
    const core::WindowPlacement p = PFormSettings1->placement();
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

void MainWindow::saveSettings()
{
    if (m_saved)
        return;
    m_saved = true;
    PFormSettings1->save();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Work still running (a paste, an encryption, a Destroy...) is cancelled and waited for,
    // or the window stays.
    if (!m_runningJobs->endAll()) {
        event->ignore();
        return;
    }
    saveSettings();
    mdiArea->closeAllSubWindows();
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        UpdatePasteAction();
}
