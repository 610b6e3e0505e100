#include "preview/ui/previewwindow.h"

#include "core/settings/fontsettings.h"
#include "core/text/extension.h"
#include "widgets/fontconversion.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "preview/engine/rtfreader.h"
#include "widgets/gridprinter.h"
#include "preview/engine/printablechars.h"
#include "preview/engine/versioninfo.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <limits>
#include <memory>
#include <stdexcept>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 PreviewLimit = 1000 * 1024;
QString PreviewTempFile;
QString GridMode;
bool FindTextChanged = false;

qint64 UpdatePreviewLimit(core::SettingsStore *mainSettings)
{
    const QString key = QStringLiteral("MaxPreviewSize");
    const int declared = core::declaredDefault(core::mainFormSettings(), key).toInt();
    int kb = declared;
    if (mainSettings) {
        kb = mainSettings->readInteger(key);
        if (kb == 0) {
            mainSettings->setInteger(key, declared);
            kb = declared;
        }
    }
    PreviewLimit = qint64(kb) * 1024;
    return PreviewLimit;
}


namespace preview {

namespace {
struct DispatchEntry
{
    const char *test; // a list of entries each ending in "/", an exact extension, or null: any
    bool list;
    bool limited;
};

// In the order they are tried; the first row taken ends the dispatch.
const DispatchEntry Rows[] = {
    {".BMP/.JPG/.JPEG/.GIF/.PCX/.PNG/.WMF/.TIF/.TIFF/.ICO/", true, false},
    {".RTF/.TXT/.BAT/.INI/.LOG/.BAS/.FRM/.CLS/.PAS/.DPR/.C/.CPP/.H/.BPR/.RC/", true, true},
    {".HTM/.HTML/.XML/", true, true},
    {".DOC", false, true},
    {".WPD", false, true},
    {".XLS", false, false},
    {".ZIP", false, false},
    {".PDF", false, false},
    {".EXE/.DLL/.OCX/.DRV/.VXD/.SYS/.BPL/.DPL/", true, false},
    {".WAV/.MP2/.MP3/.MPG/.MPEG/.MID/.MIDI/.AVI/", true, false},
    {nullptr, false, true},
};
} // namespace

int DispatchRow(const QString &ext, qint64 size, qint64 limit)
{
    for (int i = 0; i < int(std::size(Rows)); ++i) {
        const DispatchEntry &r = Rows[i];
        bool holds;
        if (!r.test)
            holds = true;
        else if (r.list)
            holds = !ext.isEmpty() && QLatin1String(r.test).contains(ext + QLatin1Char('/'));
        else
            holds = ext == QLatin1String(r.test);
        if (holds && (!r.limited || size < limit))
            return i + 1;
    }
    return 0;
}

// A folder of our own under the system's temporary folder: made with mode 0700, or, when a
// folder of that name exists, accepted only if it is a real folder owned by us and closed to
// others. Anything else (a planted link, another user's folder) gets a fresh private folder.
QString MakePreviewTempFile()
{
    const QString base = QDir::tempPath() + QStringLiteral("/quorvane-") + QString::number(::getuid());
    const QByteArray dir = QFile::encodeName(base);
    bool ok = ::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST;
    struct stat st;
    if (ok)
        ok = ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
             ((st.st_mode & 077) == 0 || ::chmod(dir.constData(), 0700) == 0);
    if (ok)
        return base + QStringLiteral("/quorvane.tmp");
    QByteArray templ = dir + "-XXXXXX";
    if (::mkdtemp(templ.data()))
        return QFile::decodeName(templ) + QStringLiteral("/quorvane.tmp");
    return {};
}

} // namespace preview

namespace {
// Reads at most `limit` bytes of a regular file; a pipe or device is refused, not waited on.
bool readRegularFile(const QString &path, qint64 limit, QByteArray &out)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.resize(qsizetype(std::clamp<qint64>(std::min<qint64>(st.st_size, limit), 0, limit)));
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, size_t(out.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file shrank since it was listed
        got += n;
    }
    out.truncate(got);
    return true;
}
} // namespace

namespace {
QMap<int, PreviewWindow::RowWork> &rowWorks()
{
    static QMap<int, PreviewWindow::RowWork> works;
    return works;
}

struct RowFailed : std::runtime_error
{
    RowFailed() : std::runtime_error("preview row failed") {}
};
} // namespace

void PreviewWindow::setRowWork(int row, RowWork work)
{
    rowWorks()[row] = std::move(work);
}

PreviewWindow::PreviewWindow(core::SettingsStore *mainSettings, QWidget *parent)
    : QWidget(parent), m_mainSettings(mainSettings)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(627, 366);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    PSetting1 = new core::SettingsStore(QStringLiteral("frmPreview"), core::previewFormSettings(), this);
    core::bindFontSettings(*PSetting1, QStringLiteral("frmPreview"),
                          core::FontValues::design(QStringLiteral("MS Sans Serif"), -10));
    PSetting1->setBoundDefault(QStringLiteral("spinWidth.Value"),
                               PSetting1->declaredDefault(QStringLiteral("spinWidth.Value")));
    connect(PSetting1, &core::SettingsStore::preSave, this, &PreviewWindow::PSetting1PreSave);
    PSetting1->load();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbars();

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setUndoRedoEnabled(false);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    addView(RichEdit1);

    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addView(Grid1);

    pnlMedia = new QFrame(this);
    pnlMedia->setObjectName(QStringLiteral("pnlMedia"));
    pnlMedia->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlMedia->setAutoFillBackground(true);
    addView(pnlMedia);

    // Bound values restored by the store; the window font only when one was stored.
    if (PSetting1->hasValue(QStringLiteral("spinWidth.Value")))
        spinWidth->setValue(PSetting1->readFloat(QStringLiteral("spinWidth.Value")));
    if (PSetting1->hasValue(QStringLiteral("frmPreview.Font.Name")))
        setFont(widgets::fontFromValues(core::readFontSettings(*PSetting1, QStringLiteral("frmPreview"))));
    m_loadedFont = font();

    cboFind->lineEdit()->installEventFilter(this);
    connect(cboFind, &QComboBox::editTextChanged, this, &PreviewWindow::cboFindChange);
    connect(Button1, &QPushButton::clicked, this, &PreviewWindow::cmdFindClick);
    connect(cmdTextPrint, &QPushButton::clicked, this, &PreviewWindow::cmdTextPrintClick);
    connect(cmdPrintHTML, &QPushButton::clicked, this, &PreviewWindow::cmdPrintHTMLClick);
    m_feedTimer = new QTimer(this);
    m_feedTimer->setInterval(0);
    connect(m_feedTimer, &QTimer::timeout, this, &PreviewWindow::feedText);

    FormCreate();
}

PreviewWindow::~PreviewWindow()
{
    if (!m_closed)
        FormClose();
    // The page must go before the profile it was made with.
    delete WebBrowser1;
    WebBrowser1 = nullptr;
}

QToolBar *PreviewWindow::makeToolBar(const char *name)
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QLatin1String(name));
    bar->setFixedHeight(28);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    bar->setFloatable(false);
    static_cast<QVBoxLayout *>(layout())->addWidget(bar);
    return bar;
}

QPushButton *PreviewWindow::makeButton(QToolBar *bar, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, bar);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setAutoDefault(false);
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
    Panel1 = makePanel(toolGraphics, "Panel1", QStringLiteral("  Zoom %  "));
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
    Panel4 = makePanel(toolGraphics, "Panel4", QStringLiteral(" Print Width (Inches)"));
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
    Panel2 = makePanel(toolText, "Panel2", QStringLiteral("  Find text: "));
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

    toolMedia = makeToolBar("toolMedia");
    Panel3 = makePanel(toolMedia, "Panel3", QStringLiteral("  Multimedia Control "));
    Player1 = new QWidget(toolMedia);
    Player1->setObjectName(QStringLiteral("Player1"));
    auto *playerLayout = new QHBoxLayout(Player1);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    for (auto [name, icon, tip] : {std::tuple{"btnPlay", "media-playback-start", "Play"},
                                   std::tuple{"btnPause", "media-playback-pause", "Pause"},
                                   std::tuple{"btnStop", "media-playback-stop", "Stop"}}) {
        auto *b = new QToolButton(Player1);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(QLatin1String(tip));
        b->setAutoRaise(true);
        b->setEnabled(false); // the player enables them once it has opened a file
        playerLayout->addWidget(b);
    }
    toolMedia->addWidget(Player1);

    toolZip = makeToolBar("toolZip");
    cmdPrintZip = makeButton(toolZip, "cmdPrintZip", QStringLiteral("&Print List"));
    toolZip->addSeparator();
    cmdUnzip = makeButton(toolZip, "cmdUnzip", QStringLiteral("&Unzip"));

    toolHTML = makeToolBar("toolHTML");
    cmdPrintHTML = makeButton(toolHTML, "cmdPrintHTML", QStringLiteral("&Print"));
    toolHTML->addSeparator();

    for (QToolBar *bar : {toolGraphics, toolText, toolMedia, toolZip, toolHTML}) {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPixelSize(13);
        for (QPushButton *b : bar->findChildren<QPushButton *>())
            b->setFont(f);
    }
}

void PreviewWindow::addView(QWidget *view)
{
    view->setParent(this);
    view->hide();
    static_cast<QVBoxLayout *>(layout())->addWidget(view, 1);
}

void PreviewWindow::FormCreate()
{
    for (QToolBar *bar : {toolGraphics, toolText, toolMedia, toolZip, toolHTML})
        bar->hide(); // the views were hidden as they were placed
    const int zoom = PSetting1->readInteger(QStringLiteral("Zoom"));
    cboZoom->setCurrentIndex(zoom >= 0 && zoom < cboZoom->count() ? zoom : 0);
    PreviewTempFile = preview::MakePreviewTempFile();
    ApplyPreviewFont();
    UpdatePreviewLimit(m_mainSettings);
}

void PreviewWindow::PSetting1PreSave()
{
    PSetting1->setInteger(QStringLiteral("Zoom"), cboZoom->currentIndex());
    PSetting1->setFloat(QStringLiteral("spinWidth.Value"), spinWidth->value());
    // The desktop's font stands in for the design font: only a font set since is stored.
    if (font() != m_loadedFont)
        core::writeFontSettings(*PSetting1, QStringLiteral("frmPreview"), widgets::fontValues(font()));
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
        PSetting1->setPlacement(p);
    }
}

void PreviewWindow::FormClose()
{
    m_closed = true;
    if (PdfView) {
        delete PdfView;
        PdfView = nullptr;
    }
    PSetting1->save();
    Q_EMIT closed();
    Q_EMIT closing();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The web engine takes a good part of a second to start: start it once the window is up,
    // not when the first page is selected.
    if (!m_webStarted) {
        m_webStarted = true;
        QTimer::singleShot(0, this, [this] { ensureWebBrowser(); });
    }
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        FormClose();
    event->accept();
}

void PreviewWindow::ClearPreview()
{
    setWindowTitle(QStringLiteral("Preview"));
    for (QWidget *v : {Image1, static_cast<QWidget *>(Grid1), static_cast<QWidget *>(RichEdit1),
                       static_cast<QWidget *>(pnlMedia), PdfView})
        if (v)
            v->hide();
    for (QToolBar *bar : {toolGraphics, toolText, toolMedia, toolZip, toolHTML})
        bar->hide();
    hideWebBrowser();
    Q_EMIT previewCleared();
}

void PreviewWindow::hideWebBrowser()
{
    if (WebBrowser1)
        WebBrowser1->hide();
}

QWebEngineView *PreviewWindow::ensureWebBrowser()
{
    if (WebBrowser1)
        return WebBrowser1;
    // An off-the-record profile: pages leave no cache or history on disk.
    m_webProfile = new QWebEngineProfile(this);
    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setPage(new QWebEnginePage(m_webProfile, WebBrowser1));
    connect(WebBrowser1, &QWebEngineView::loadStarted, this, [this] { m_pageLoaded = false; });
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool ok) { m_pageLoaded = ok; });
    connect(WebBrowser1, &QWebEngineView::printRequested, this, &PreviewWindow::cmdPrintHTMLClick);
    addView(WebBrowser1);
    return WebBrowser1;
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
    const int row = preview::DispatchRow(core::upperExtension(path), size, PreviewLimit);
    if (row == 0)
        return;
    try {
        runRow(row, path);
    } catch (...) {
        // A view's failure ends the dispatch silently; what it had shown stays, but an
        // unloadable spreadsheet leaves no empty grid behind.
        if (row == 6)
            Grid1->hide();
    }
}

void PreviewWindow::runRow(int row, const QString &path)
{
    const auto work = [this, row, &path] {
        const RowWork w = rowWorks().value(row);
        if (!w)
            throw RowFailed(); // the view's component is not there
        w(this, path);
    };
    const auto shown = [this] {
        RichEdit1->show();
        ApplyPreviewFont();
        toolText->show();
    };
    switch (row) {
    case 1:
        if (Image1)
            Image1->show();
        toolGraphics->show();
        work();
        break;
    case 2: {
        QByteArray data;
        if (!readRegularFile(path, PreviewLimit, data))
            throw RowFailed();
        std::unique_ptr<QTextDocument> doc(newTextDocument());
        if (preview::ReadRtf(data, doc.get()) == preview::RtfStatus::Ok)
            showRichText(doc.release());
        else
            showPlainText(preview::DecodePlainText(data));
        shown();
        break;
    }
    case 3:
        ensureWebBrowser();
        m_pageLoaded = false;
        WebBrowser1->setUrl(QUrl::fromLocalFile(path));
        WebBrowser1->show();
        toolHTML->show();
        break;
    case 6:
        GridMode = QStringLiteral("S");
        work();
        break;
    case 7:
        GridMode = QStringLiteral("Z");
        work();
        break;
    case 9: {
        QString text = preview::GetVersionText(path);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        showPlainText(text);
        shown();
        break;
    }
    case 10:
        pnlMedia->show();
        toolMedia->show();
        work();
        break;
    case 11: {
        QByteArray printable;
        if (!preview::ReadPrintableFile(path, PreviewLimit, printable))
            throw RowFailed();
        showPlainText(preview::PrintableText(printable));
        shown();
        break;
    }
    default: // documents and PDF: their views do all the work
        work();
        break;
    }
}

QTextDocument *PreviewWindow::newTextDocument()
{
    auto *doc = new QTextDocument(RichEdit1);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(m_previewFont);
    return doc;
}

// Long texts reach the view a slice at a time: the start at once, the rest while the event loop
// runs. Laying out a long text at once (or in the ever larger steps of the view's own lazy
// layout) would hold the window for the better part of a second.
void PreviewWindow::setTextDocument(QTextDocument *doc)
{
    doc->setParent(RichEdit1);
    RichEdit1->setDocument(doc); // the previous document, a child of the view too, goes with it
    RichEdit1->moveCursor(QTextCursor::Start);
}

void PreviewWindow::stopFeeding()
{
    m_feedTimer->stop();
    m_pendingRich.reset();
    m_pendingPlain.clear();
    m_pendingPos = 0;
    m_sliceChars = TextSliceChars;
}

void PreviewWindow::showPlainText(const QString &text)
{
    stopFeeding();
    m_pendingPlain = text;
    QTextDocument *doc = newTextDocument();
    appendTextSlice(doc, TextSliceChars);
    setTextDocument(doc);
    if (textPending())
        m_feedTimer->start();
}

void PreviewWindow::showRichText(QTextDocument *full)
{
    stopFeeding();
    if (full->characterCount() <= TextSliceChars) {
        setTextDocument(full);
        return;
    }
    full->setParent(nullptr);
    m_pendingRich.reset(full);
    m_pendingBlock = full->begin();
    QTextDocument *doc = newTextDocument();
    appendTextSlice(doc, TextSliceChars);
    setTextDocument(doc);
    if (textPending())
        m_feedTimer->start();
}

bool PreviewWindow::textPending() const
{
    return m_pendingRich ? m_pendingBlock.isValid() : m_pendingPos < m_pendingPlain.size();
}

// Adds about `chars` characters of the pending text to the end of `doc`, in whole lines
// (plain text) or whole blocks with their formats (rich text).
void PreviewWindow::appendTextSlice(QTextDocument *doc, int chars)
{
    QTextCursor out(doc);
    out.movePosition(QTextCursor::End);
    out.beginEditBlock();
    if (!m_pendingRich) {
        qsizetype end = m_pendingPlain.size();
        if (end - m_pendingPos > chars) {
            const qsizetype nl = m_pendingPlain.indexOf(QLatin1Char('\n'), m_pendingPos + chars);
            end = nl < 0 ? end : nl + 1;
        }
        out.insertText(QStringView(m_pendingPlain).sliced(m_pendingPos, end - m_pendingPos).toString());
        m_pendingPos = end;
        if (m_pendingPos >= m_pendingPlain.size()) {
            m_pendingPlain.clear();
            m_pendingPos = 0;
        }
    } else if (m_pendingBlock.isValid()) {
        const bool empty = doc->isEmpty();
        QTextBlock last = m_pendingBlock;
        int taken = last.length();
        while (last.next().isValid() && taken < chars) {
            last = last.next();
            taken += last.length();
        }
        QTextCursor range(m_pendingRich.get());
        range.setPosition(m_pendingBlock.position());
        range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        if (empty)
            out.setBlockFormat(m_pendingBlock.blockFormat());
        else
            out.insertBlock(m_pendingBlock.blockFormat(), m_pendingBlock.charFormat());
        out.insertFragment(QTextDocumentFragment(range));
        m_pendingBlock = last.next();
        if (!m_pendingBlock.isValid())
            m_pendingRich.reset();
    }
    out.endEditBlock();
}

void PreviewWindow::feedText()
{
    if (!textPending()) {
        m_feedTimer->stop();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    appendTextSlice(RichEdit1->document(), m_sliceChars);
    // Keep each slice within a few milliseconds, so that a key press waits for no more.
    const qint64 us = spent.nsecsElapsed() / 1000;
    if (us < 2000)
        m_sliceChars = std::min(m_sliceChars * 2, 1 << 16);
    else if (us > 5000)
        m_sliceChars = std::max(m_sliceChars / 2, 1024);
    if (!textPending())
        m_feedTimer->stop();
}

void PreviewWindow::completeText()
{
    while (textPending())
        appendTextSlice(RichEdit1->document(), std::numeric_limits<int>::max() / 2);
    m_feedTimer->stop();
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
    for (QWidget *w : {static_cast<QWidget *>(RichEdit1), static_cast<QWidget *>(Grid1)}) {
        w->setFont(f);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Text, color.isValid() ? color : palette().color(QPalette::WindowText));
        w->setPalette(pal);
    }
    Grid1->horizontalHeader()->setFont(f);
    Grid1->verticalHeader()->setFont(f);
}

QColor PreviewWindow::previewColor() const
{
    return m_previewColor;
}

void PreviewWindow::cboFindChange()
{
    FindTextChanged = true;
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cboFind->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdFindClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::cmdFindClick()
{
    const QString text = cboFind->currentText();
    const QString first = cboFind->count() > 0 ? cboFind->itemText(0) : QString();
    if (first != text) {
        // Inserting shifts the current item; put the typed text back as the current one.
        const QSignalBlocker block(cboFind);
        cboFind->insertItem(0, text);
        cboFind->setCurrentIndex(0);
    }
    if (!RichEdit1->isHidden()) {
        completeText();
        if (text.isEmpty())
            return;
        const int start = RichEdit1->textCursor().selectionEnd();
        const QTextCursor found = RichEdit1->document()->find(text, start);
        if (found.isNull())
            return;
        RichEdit1->setFocus();
        RichEdit1->setTextCursor(found);
    } else if (!Grid1->isHidden()) {
        findInGrid(text);
    }
}

// Searches the cells row by row, each once per search; a match is any cell holding the text,
// case ignored. A new search starts before the first cell; find-next goes on after the last
// match and does not wrap. The headers (the grid's fixed row and column) are not searched.
void PreviewWindow::findInGrid(const QString &text)
{
    if (FindTextChanged) {
        m_gridFindText = text;
        m_gridFindRow = 0;
        m_gridFindCol = -1;
        FindTextChanged = false;
    }
    if (m_gridFindText.isEmpty())
        return;
    const int rows = Grid1->rowCount(), cols = Grid1->columnCount();
    int r = m_gridFindRow, c = m_gridFindCol + 1;
    for (; r < rows; ++r, c = 0) {
        for (; c < cols; ++c) {
            const QTableWidgetItem *item = Grid1->item(r, c);
            if (item && item->text().contains(m_gridFindText, Qt::CaseInsensitive)) {
                m_gridFindRow = r;
                m_gridFindCol = c;
                Grid1->setCurrentCell(r, c);
                return;
            }
        }
    }
    m_gridFindRow = rows; // the search has run out
    m_gridFindCol = -1;
}

void PreviewWindow::cmdTextPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!widgets::choosePrinter(&printer, this))
        return;
    if (!RichEdit1->isHidden()) {
        completeText();
        printer.setDocName(QString());
        RichEdit1->print(&printer);
    } else if (!Grid1->isHidden()) {
        printGrid(&printer);
    }
}

void PreviewWindow::printGrid(QPrinter *printer)
{
    widgets::GridPrintTable table = widgets::gridPrintTable(Grid1);
    // The row labels are the grid's fixed column: printed as its first column.
    if (!Grid1->verticalHeader()->isHidden()) {
        if (!table.headers.isEmpty())
            table.headers.prepend(QString());
        for (int r = 0; r < table.rows.size() && r < Grid1->rowCount(); ++r) {
            const QTableWidgetItem *h = Grid1->verticalHeaderItem(r);
            table.rows[r].prepend(h ? h->text() : QString::number(r + 1));
        }
        table.columnWidths.prepend(Grid1->verticalHeader()->width());
        table.alignments.prepend(Qt::AlignRight | Qt::AlignVCenter);
    }
    widgets::GridPrintSettings settings;
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(15 * 72.0 / 96.0);
    settings.cellFont = settings.headerFont = settings.titleFont = arial;
    settings.headerAreaHeight = 40;
    settings.leftMargin = 40;
    settings.titleSpacing = 40;
    settings.fitToWidth = false;
    settings.repeatHeader = true;
    widgets::printGrid(printer, table, settings);
}

void PreviewWindow::cmdPrintHTMLClick()
{
    // Nothing to print until a page has loaded; one print at a time.
    if (!WebBrowser1 || !m_pageLoaded || WebBrowser1->property("qvPrinting").toBool())
        return;
    auto *printer = new QPrinter(QPrinter::HighResolution);
    if (!widgets::choosePrinter(printer, this)) {
        delete printer;
        return;
    }
    WebBrowser1->setProperty("qvPrinting", true);
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(WebBrowser1, &QWebEngineView::printFinished, this, [this, printer, conn](bool) {
        disconnect(*conn);
        WebBrowser1->setProperty("qvPrinting", false);
        delete printer;
    });
    WebBrowser1->print(printer);
}
