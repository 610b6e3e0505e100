#include "preview/ui/views/documentprovider.h"

#include "core/fs/regularfile.h"
#include "preview/engine/rtfreader.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/textview.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextDocument>
#include <QToolBar>

DocumentProvider::DocumentProvider(preview::OfficeSetup setup) : m_setup(std::move(setup)) {}

// The converter tells the office to quit and removes its profile; the text view, the window's,
// gets its cursor back.
DocumentProvider::~DocumentProvider()
{
    if (m_window)
        setBusy(false);
}

void DocumentProvider::createView(PreviewWindow &window)
{
    m_window = &window;
    if (m_setup.profile.isEmpty() && !window.tempFile().isEmpty())
        // In the private per-user folder, one per program run: two runs never share an office.
        m_setup.profile = QFileInfo(window.tempFile()).path() + QStringLiteral("/office-") +
                          QString::number(QCoreApplication::applicationPid());
    m_converter = std::make_unique<preview::OfficeConverter>(m_setup);
    QObject::connect(m_converter.get(), &preview::OfficeConverter::finished, m_converter.get(),
                     [this](quint64 id, bool ok) { converted(id, ok); });
    if (!window.tempFile().isEmpty())
        m_converter->prepare();
}

QString DocumentProvider::preparingText()
{
    return QStringLiteral("Preparing the document for preview...");
}

void DocumentProvider::setBusy(bool busy)
{
    if (busy == m_busyShown)
        return;
    m_busyShown = busy;
    // Over the view only: the rest of the program stays as usable as ever.
    QWidget *viewport = m_window->textView()->viewport();
    if (busy) {
        m_viewCursor = viewport->cursor();
        viewport->setCursor(Qt::BusyCursor);
    } else {
        viewport->setCursor(m_viewCursor);
    }
}

void DocumentProvider::load(const QString &path)
{
    if (m_window->tempFile().isEmpty())
        throw PreviewFailed();
    m_current = m_converter->convert(path, m_window->tempFile());
    TextView *view = m_window->textView();
    view->showPlainText(preparingText());
    view->show();
    setBusy(true);
}

void DocumentProvider::clear()
{
    m_current = 0; // a result still to come is for a file no longer shown
    setBusy(false);
}

void DocumentProvider::converted(quint64 id, bool ok)
{
    if (id != m_current)
        return;
    m_current = 0;
    setBusy(false);
    TextView *view = m_window->textView();
    // A document that cannot be shown shows nothing, not the text that it was being prepared.
    auto hide = qScopeGuard([view] { view->hide(); });
    if (!ok)
        return;
    QFile file;
    if (!core::openRegularFile(m_window->tempFile(), file))
        return;
    const QByteArray data = file.readAll();
    std::unique_ptr<QTextDocument> doc = view->newDocument();
    // Only RTF is shown: anything else from the converter is a failed conversion.
    if (preview::ReadRtf(data, doc.get()) != preview::RtfStatus::Ok)
        return;
    hide.dismiss();
    view->showRichText(std::move(doc));
    view->show();
    m_window->toolText->show();
}
