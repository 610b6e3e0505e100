#include "preview/ui/previewwindow.h"

#include "core/fs/pathcodec.h"
#include "core/settings/fontsettings.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "core/text/extension.h"
#include "preview/ui/previewprovider.h"
#include "preview/ui/views/gridview.h"
#include "preview/ui/views/ownproviders.h"
#include "preview/ui/views/textview.h"
#include "widgets/fontconversion.h"
#include "widgets/gridprinter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

qint64 UpdatePreviewLimit(core::SettingsStore *mainSettings)
{
    int kb = 0;
    if (mainSettings) {
        const QString key = QStringLiteral("MaxPreviewSize");
        kb = mainSettings->readInteger(key);
        if (kb == 0)
            mainSettings->setInteger(key, mainSettings->declaredDefault(key).toInt());
    }
    return preview::previewLimitBytes(kb);
}

namespace preview {

// A folder of our own under the system's temporary folder: made with mode 0700, or, when a
// folder of that name exists, accepted only if it is a real folder owned by us and closed to
// others. Anything else (a planted link, another user's folder) gets a fresh private folder.
QString MakePreviewTempFile()
{
    const QString base = QDir::tempPath() + QStringLiteral("/quorvane-") + QString::number(::getuid());
    const QByteArray dir = core::encodePath(base);
    bool ok = ::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST;
    struct stat st;
    if (ok)
        ok = ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
             ((st.st_mode & 077) == 0 || ::chmod(dir.constData(), 0700) == 0);
    if (ok)
        return base + QStringLiteral("/quorvane.tmp");
    QByteArray templ = dir + "-XXXXXX";
    if (::mkdtemp(templ.data()))
        return core::decodePath(templ) + QStringLiteral("/quorvane.tmp");
    return {};
}

} // namespace preview

namespace {
PreviewProviderList ownProviders()
{
    PreviewProviderList list;
    addPreviewProviders(list);
    return list;
}
} // namespace

PreviewWindow::PreviewWindow(core::SettingsStore *mainSettings, QWidget *parent)
    : PreviewWindow(mainSettings, ownProviders(), parent)
{
}

PreviewWindow::PreviewWindow(core::SettingsStore *mainSettings, const PreviewProviderList &providers,
                             QWidget *parent)
    : QWidget(parent), m_mainSettings(mainSettings)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(627, 366);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_windowSettings =
        new core::SettingsStore(QStringLiteral("frmPreview"), core::previewFormSettings(), this);
    core::bindFontSettings(*m_windowSettings, QStringLiteral("frmPreview"),
                           core::FontValues::design(QStringLiteral("MS Sans Serif"), -10));
    m_windowSettings->setBoundDefault(QStringLiteral("spinWidth.Value"),
                                      m_windowSettings->declaredDefault(QStringLiteral("spinWidth.Value")));
    connect(m_windowSettings, &core::SettingsStore::preSave, this, &PreviewWindow::storeWindowSettings);
    m_windowSettings->load();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Toolbars made later by providers join the others above the views.
    m_toolBarArea = new QWidget(this);
    auto *bars = new QVBoxLayout(m_toolBarArea);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    layout->addWidget(m_toolBarArea);
    buildToolbars();

    m_textView = new TextView(this);
    addView(m_textView);
    m_grid = new GridView(this);
    addView(m_grid);

    // Bound values restored by the store; the window font only when one was stored.
    if (m_windowSettings->hasValue(QStringLiteral("spinWidth.Value")))
        spinWidth->setValue(m_windowSettings->readFloat(QStringLiteral("spinWidth.Value")));
    if (m_windowSettings->hasValue(QStringLiteral("frmPreview.Font.Name")))
        setFont(
            widgets::fontFromValues(core::readFontSettings(*m_windowSettings, QStringLiteral("frmPreview"))));
    m_loadedFont = font();
    const int zoom = m_windowSettings->readInteger(QStringLiteral("Zoom"));
    cboZoom->setCurrentIndex(zoom >= 0 && zoom < cboZoom->count() ? zoom : 0);

    // The combo box hands Enter to its line edit directly, past any event filter: the line
    // edit's own signal is the one place that sees it. The focus stays in the box, so that the
    // next Enter finds the next match.
    connect(cboFind->lineEdit(), &QLineEdit::returnPressed, this, [this] { find(false); });
    connect(cboFind, &QComboBox::editTextChanged, this, [this] { m_findTextChanged = true; });
    connect(Button1, &QPushButton::clicked, this, &PreviewWindow::findNext);
    connect(cmdTextPrint, &QPushButton::clicked, this, &PreviewWindow::printTextOrGrid);

    m_tempFile = preview::MakePreviewTempFile();
    ApplyPreviewFont();
    UpdatePreviewLimit(m_mainSettings);

    for (const PreviewProviderList::Factory &make : providers.factories())
        if (std::unique_ptr<PreviewProvider> p = make())
            registerProvider(std::move(p));
}

PreviewWindow::~PreviewWindow()
{
    if (!m_closed)
        closeWindow();
    // The providers go first: they may tear down their views in an order of their own.
    m_providers.clear();
}

void PreviewWindow::registerProvider(std::unique_ptr<PreviewProvider> provider)
{
    const preview::PreviewKind kind = provider->kind();
    m_providers[kind] = Registered{std::move(provider), false};
}

PreviewProvider *PreviewWindow::provider(preview::PreviewKind kind) const
{
    const auto it = m_providers.find(kind);
    return it == m_providers.end() ? nullptr : it->second.provider.get();
}

PreviewProvider *PreviewWindow::readyProvider(preview::PreviewKind kind)
{
    const auto it = m_providers.find(kind);
    if (it == m_providers.end())
        return nullptr;
    Registered &r = it->second;
    if (!r.viewMade) {
        r.viewMade = true;
        r.provider->createView(*this);
    }
    return r.provider.get();
}

QToolBar *PreviewWindow::makeToolBar(const char *name)
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QLatin1String(name));
    bar->setFixedHeight(28);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(bar);
    return bar;
}

QPushButton *PreviewWindow::makeButton(QToolBar *bar, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, bar);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setAutoDefault(false);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    b->setFont(f);
    bar->addWidget(b);
    return b;
}

QLabel *PreviewWindow::makePanel(QToolBar *bar, const char *name, const QString &caption)
{
    auto *l = new QLabel(caption, bar);
    l->setObjectName(QLatin1String(name));
    bar->addWidget(l);
    return l;
}

void PreviewWindow::buildToolbars()
{
    toolGraphics = makeToolBar("toolGraphics");
    makePanel(toolGraphics, "Panel1", QStringLiteral("  Zoom %  "));
    cboZoom = new QComboBox(toolGraphics);
    cboZoom->setObjectName(QStringLiteral("cboZoom"));
    cboZoom->addItems({QStringLiteral("Fit"), QStringLiteral("25"), QStringLiteral("50"),
                       QStringLiteral("75"), QStringLiteral("100"), QStringLiteral("150"),
                       QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("400"),
                       QStringLiteral("500")});
    toolGraphics->addWidget(cboZoom);
    toolGraphics->addSeparator();
    pnlImageSize = makePanel(toolGraphics, "pnlImageSize", QString());
    toolGraphics->addSeparator();
    makePanel(toolGraphics, "Panel4", QStringLiteral(" Print Width (Inches)"));
    spinWidth = new QDoubleSpinBox(toolGraphics);
    spinWidth->setObjectName(QStringLiteral("spinWidth"));
    spinWidth->setRange(1, 10);
    spinWidth->setSingleStep(0.5);
    spinWidth->setDecimals(1);
    spinWidth->setValue(3);
    toolGraphics->addWidget(spinWidth);
    toolGraphics->addSeparator();
    cmdGraphicPrint = makeButton(toolGraphics, "cmdGraphicPrint", QStringLiteral("Print"));
    toolGraphics->addSeparator();
    cmdConvert = makeButton(toolGraphics, "cmdConvert", QStringLiteral("Convert"));

    toolText = makeToolBar("toolText");
    makePanel(toolText, "Panel2", QStringLiteral("  Find text: "));
    cboFind = new QComboBox(toolText);
    cboFind->setObjectName(QStringLiteral("cboFind"));
    cboFind->setEditable(true);
    // The history is kept by Find itself; Enter must not add entries or complete from them.
    cboFind->setInsertPolicy(QComboBox::NoInsert);
    cboFind->setCompleter(nullptr);
    cboFind->setFixedWidth(270);
    toolText->addWidget(cboFind);
    toolText->addSeparator();
    Button1 = makeButton(toolText, "Button1", QStringLiteral("Fi&nd"));
    toolText->addSeparator();
    cmdTextPrint = makeButton(toolText, "cmdTextPrint", QStringLiteral("&Print"));
}

void PreviewWindow::addView(QWidget *view)
{
    view->setParent(this);
    view->hide();
    static_cast<QVBoxLayout *>(layout())->addWidget(view, 1);
    m_hiddenOnReset.emplace_back(view);
}

void PreviewWindow::addToolBar(QToolBar *bar)
{
    bar->setParent(m_toolBarArea);
    bar->hide();
    m_toolBarArea->layout()->addWidget(bar);
    m_hiddenOnReset.emplace_back(bar);
}

void PreviewWindow::showGrid(preview::GridTable table)
{
    // The font first: the columns are sized in the font they are shown in.
    ApplyPreviewFont();
    m_grid->setTable(std::move(table));
    m_grid->show();
}

qint64 PreviewWindow::sizeLimit() const
{
    return preview::previewLimitBytes(
        m_mainSettings ? m_mainSettings->readInteger(QStringLiteral("MaxPreviewSize")) : 0);
}

void PreviewWindow::storeWindowSettings()
{
    m_windowSettings->setInteger(QStringLiteral("Zoom"), cboZoom->currentIndex());
    m_windowSettings->setFloat(QStringLiteral("spinWidth.Value"), spinWidth->value());
    // The desktop's font stands in for the design font: only a font set since is stored.
    if (font() != m_loadedFont)
        core::writeFontSettings(*m_windowSettings, QStringLiteral("frmPreview"), widgets::fontValues(font()));
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        core::WindowPlacement p;
        const QRect g = sub->isMaximized() || sub->isMinimized() ? sub->normalGeometry() : sub->geometry();
        if (g.isValid()) {
            p.left = g.left();
            p.top = g.top();
            p.width = g.width();
            p.height = g.height();
        }
        p.state = sub->isMaximized() ? 2 : (sub->isMinimized() ? 1 : 0);
        m_windowSettings->setPlacement(p);
    }
}

void PreviewWindow::closeWindow()
{
    m_closed = true;
    m_windowSettings->save();
    Q_EMIT closed();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Views that are slow to make (the web engine) start once the window is up, not when the
    // first file of their kind is selected.
    if (!m_earlyViewsMade) {
        m_earlyViewsMade = true;
        QTimer::singleShot(0, this, [this] {
            for (auto &[kind, r] : m_providers)
                if (r.provider->makeViewEarly())
                    readyProvider(kind);
        });
    }
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        closeWindow();
    event->accept();
}

void PreviewWindow::ClearPreview()
{
    setWindowTitle(QStringLiteral("Preview"));
    for (const QPointer<QWidget> &w : m_hiddenOnReset)
        if (w)
            w->hide();
    for (auto &[kind, r] : m_providers)
        if (r.viewMade)
            r.provider->clear();
}

void PreviewWindow::ShowPreview(const QString &path, bool isFolder, qint64 size)
{
    setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] { setUpdatesEnabled(true); });
    ClearPreview();
    if (isFolder)
        return;
    PreviewFile = path;
    setWindowTitle(QStringLiteral("Preview - ") + path);
    const std::optional<preview::PreviewKind> kind =
        preview::kindFor(core::upperExtension(path), size, sizeLimit());
    if (!kind)
        return;
    try {
        // A kind without a view fails like a view that cannot read the file: silently.
        if (PreviewProvider *p = readyProvider(*kind))
            p->load(path);
    } catch (...) {
        // Every failure of a view ends the dispatch without a message; what it had shown stays.
    }
}

void PreviewWindow::ApplyPreviewFont()
{
    const auto *s = m_mainSettings;
    const QString name = s ? s->readString(QStringLiteral("PreviewFontName")) : QString();
    QFont f;
    QColor color;
    if (name.isEmpty()) {
        f = QFont(QStringLiteral("MS Sans Serif"));
        f.setPointSize(8);
        color = Qt::black;
    } else {
        f = QFont(name);
        const int size = s->readInteger(QStringLiteral("PreviewFontSize"));
        if (size > 0)
            f.setPointSize(size);
        f.setBold(s->readBoolean(QStringLiteral("PreviewFontBold")));
        f.setItalic(s->readBoolean(QStringLiteral("PreviewFontItalic")));
        color = widgets::colorFromValue(s->readInteger(QStringLiteral("PreviewFontColor")));
    }
    m_previewFont = f;
    m_previewColor = color;
    m_textView->setDocumentFont(f);
    for (QWidget *w : {static_cast<QWidget *>(m_textView), static_cast<QWidget *>(m_grid)}) {
        w->setFont(f);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Text, color.isValid() ? color : palette().color(QPalette::WindowText));
        w->setPalette(pal);
    }
    m_grid->horizontalHeader()->setFont(f);
    m_grid->verticalHeader()->setFont(f);
}

void PreviewWindow::findNext()
{
    find(true);
}

void PreviewWindow::find(bool focusView)
{
    const QString text = cboFind->currentText();
    const QString first = cboFind->count() > 0 ? cboFind->itemText(0) : QString();
    if (first != text) {
        // Inserting shifts the current item; put the typed text back as the current one.
        const QSignalBlocker block(cboFind);
        cboFind->insertItem(0, text);
        cboFind->setCurrentIndex(0);
    }
    if (!m_textView->isHidden()) {
        m_textView->completeText();
        if (text.isEmpty())
            return;
        const int start = m_textView->textCursor().selectionEnd();
        const QTextCursor found = m_textView->document()->find(text, start);
        if (found.isNull())
            return;
        if (focusView)
            m_textView->setFocus();
        m_textView->setTextCursor(found);
    } else if (!m_grid->isHidden()) {
        m_grid->findNext(text, m_findTextChanged);
        m_findTextChanged = false;
    }
}

void PreviewWindow::printTextOrGrid()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!widgets::choosePrinter(&printer, this))
        return;
    if (!m_textView->isHidden()) {
        m_textView->completeText();
        printer.setDocName(QString());
        m_textView->print(&printer);
    } else if (!m_grid->isHidden()) {
        m_grid->printTable(&printer);
    }
}
