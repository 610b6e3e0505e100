#include "preview/ui/views/documentprovider.h"

#include "core/fs/regularfile.h"
#include "preview/engine/rtfreader.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/textview.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextDocument>
#include <QToolBar>

DocumentProvider::DocumentProvider(preview::OfficeSetup setup) : m_setup(std::move(setup)) {}

// The converter tells the office to quit and removes its profile.
DocumentProvider::~DocumentProvider() = default;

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
}

void DocumentProvider::load(const QString &path)
{
    if (m_window->tempFile().isEmpty())
        throw PreviewFailed();
    m_current = m_converter->convert(path, m_window->tempFile());
}

void DocumentProvider::clear()
{
    m_current = 0; // a result still to come is for a file no longer shown
}

void DocumentProvider::converted(quint64 id, bool ok)
{
    if (id != m_current)
        return;
    m_current = 0;
    if (!ok)
        return;
    QFile file;
    if (!core::openRegularFile(m_window->tempFile(), file))
        return;
    const QByteArray data = file.readAll();
    TextView *view = m_window->textView();
    std::unique_ptr<QTextDocument> doc = view->newDocument();
    // Only RTF is shown: anything else from the converter is a failed conversion.
    if (preview::ReadRtf(data, doc.get()) != preview::RtfStatus::Ok)
        return;
    view->showRichText(std::move(doc));
    view->show();
    m_window->toolText->show();
}
