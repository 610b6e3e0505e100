#include "preview/ui/views/pdfprovider.h"

#include "core/fs/regularfile.h"
#include "preview/ui/previewwindow.h"
#include "widgets/gridprinter.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal MinZoom = 0.1, MaxZoom = 8.0, ZoomStep = 1.2;

// The view's own navigation: Ctrl+wheel zooms in steps around the current factor (a plain wheel
// scrolls through the pages), and the context menu offers Print.
class PdfView : public QPdfView
{
public:
    PdfView(QWidget *parent, std::function<void()> print) : QPdfView(parent), m_print(std::move(print)) {}

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            QPdfView::wheelEvent(event);
            return;
        }
        const int steps = event->angleDelta().y() / 120;
        if (steps == 0) {
            event->accept();
            return;
        }
        setZoomMode(QPdfView::ZoomMode::Custom);
        setZoomFactor(std::clamp(zoomFactor() * std::pow(ZoomStep, steps), MinZoom, MaxZoom));
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        QAction *print = menu.addAction(QStringLiteral("&Print..."));
        print->setObjectName(QStringLiteral("actPdfPrint"));
        print->setEnabled(document() && document()->status() == QPdfDocument::Status::Ready);
        connect(print, &QAction::triggered, this, [this] { m_print(); });
        menu.exec(event->globalPos());
    }

private:
    std::function<void()> m_print;
};

} // namespace

PdfProvider::~PdfProvider()
{
    // The view may already be gone with the window; the document must not outlive the file.
    if (m_view) {
        m_view->setDocument(nullptr);
        m_document->close();
    }
}

void PdfProvider::createView(PreviewWindow &window)
{
    auto *view = new PdfView(&window, [this] { printWithDialog(); });
    view->setObjectName(QStringLiteral("PdfView"));
    m_document = new QPdfDocument(view);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setDocument(m_document);
    m_view = view;
    window.addView(view);
}

void PdfProvider::load(const QString &path)
{
    m_document->close();
    m_file.close();
    // Opened through the path codec: QPdfDocument would open a name that is not UTF-8 wrongly.
    if (!core::openRegularFile(path, m_file))
        throw PreviewFailed();
    m_document->load(&m_file);
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() < 1) {
        // A locked or damaged file: nothing is shown, as for any view that cannot read its file.
        m_document->close();
        m_file.close();
        throw PreviewFailed();
    }
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->pageNavigator()->jump(0, {}, 0);
    m_view->verticalScrollBar()->setValue(0);
    m_view->show();
}

int PdfProvider::print(QPrinter *printer) const
{
    const int pages = m_document->pageCount();
    if (pages < 1)
        return 0;
    QPainter painter;
    if (!painter.begin(printer))
        return -1;
    const QRect area = painter.viewport();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer->newPage();
        const QSizeF points = m_document->pagePointSize(i);
        if (points.isEmpty())
            continue;
        const QSize target = points.scaled(area.size(), Qt::KeepAspectRatio).toSize();
        // Rendered at the printer's resolution, so text stays sharp on paper.
        // On white and without alpha: the paper is white, and a mask would double the output.
        QImage page(target, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, m_document->render(i, target));
        painter.drawImage(QRect(area.topLeft(), target), page);
    }
    painter.end();
    return pages;
}

void PdfProvider::printWithDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    if (widgets::choosePrinter(&printer, m_view))
        print(&printer);
}

QPdfView *PdfProvider::view() const
{
    return m_view;
}
