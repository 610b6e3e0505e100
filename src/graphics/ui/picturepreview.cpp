#include "graphics/ui/picturepreview.h"

#include "core/fs/pathparts.h"
#include "graphics/engine/pictureloader.h"
#include "graphics/ui/convertdialog.h"
#include "graphics/ui/pictureview.h"
#include "preview/ui/previewwindow.h"
#include "widgets/gridprinter.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QThreadPool>
#include <QToolBar>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace graphics {

PicturePreviewProvider::PicturePreviewProvider()
    : m_pool(std::make_unique<QThreadPool>()), m_printCancel(std::make_shared<std::atomic<bool>>(false))
{
    // Two decodes at most: a newer file need not wait for an older one that is being dropped.
    m_pool->setMaxThreadCount(2);
}

PicturePreviewProvider::~PicturePreviewProvider()
{
    if (m_cancel)
        m_cancel->store(true);
    m_printCancel->store(true);
    m_pool->waitForDone();
    if (!m_prints.empty())
        QApplication::restoreOverrideCursor();
}

PictureView *PicturePreviewProvider::view() const
{
    return m_view;
}

void PicturePreviewProvider::createView(PreviewWindow &window)
{
    m_window = &window;
    m_view = new PictureView(&window);
    window.addView(m_view);
    QObject::connect(window.cboZoom, &QComboBox::activated, m_view, [this] { applyZoom(); });
    QObject::connect(window.cmdGraphicPrint, &QPushButton::clicked, m_view, [this] { print(); });
    QObject::connect(window.cmdConvert, &QPushButton::clicked, m_view, [this] {
        if (!m_window->PreviewFile.isEmpty())
            ConvertDialog::executeFromPreview(m_window->PreviewFile, m_window, m_window->runningJobs());
    });
    // The window resized: fit again while Fit is chosen and the picture toolbar shows.
    QObject::connect(m_view, &PictureView::resized, m_view, [this] {
        if (m_window->toolGraphics->isVisible() && m_window->cboZoom->currentIndex() == 0)
            applyZoom();
    });
}

void PicturePreviewProvider::load(const QString &path)
{
    m_window->toolGraphics->show();
    m_view->show();
    startDecode(path, true);
}

void PicturePreviewProvider::clear()
{
    // The view is hidden; its picture stays until the next one comes.
}

QSize PicturePreviewProvider::wantedDecodeSize(QSize stored) const
{
    const int index = m_window->cboZoom->currentIndex();
    const qreal dpr = m_view->devicePixelRatioF();
    if (index <= 0) {
        const QSize v = m_view->size() * dpr;
        return v.isEmpty() ? QSize(1, 1) : v;
    }
    const double percent = m_window->cboZoom->currentText().toInt();
    if (!stored.isValid() || percent * dpr >= 100.0)
        return {};
    return QSize(std::max(1, int(std::ceil(stored.width() * percent * dpr / 100.0))),
                 std::max(1, int(std::ceil(stored.height() * percent * dpr / 100.0))));
}

void PicturePreviewProvider::startDecode(const QString &path, bool clearFirst)
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_generation;
    m_path = path;
    m_loading = true;
    if (clearFirst) {
        // Never the old picture under the new file's name.
        m_view->clearPicture();
        m_window->pnlImageSize->clear();
    }
    const bool fitting = m_window->cboZoom->currentIndex() <= 0;
    const QSize fitBox = fitting ? wantedDecodeSize(QSize()) : QSize();
    const int percent = fitting ? 0 : m_window->cboZoom->currentText().toInt();
    const qreal dpr = m_view->devicePixelRatioF();
    QPointer<PictureView> view = m_view;
    auto cancel = m_cancel;
    // The provider lives as long as the view's window; the view's pointer guards the reply.
    auto *self = this;
    (void)QtConcurrent::run(m_pool.get(), [=] {
        if (cancel->load())
            return;
        QSize box = fitBox;
        if (!fitting && percent * dpr < 100.0) {
            const QSize stored = pictureSize(path);
            if (stored.isValid())
                box = QSize(std::max(1, int(std::ceil(stored.width() * percent * dpr / 100.0))),
                            std::max(1, int(std::ceil(stored.height() * percent * dpr / 100.0))));
        }
        LoadedPicture p = loadPicture(path, box, cancel.get());
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            view.data(),
            [=, image = std::move(p.image), stored = p.size] {
                if (view)
                    self->decoded(generation, path, image, stored, !image.isNull());
            },
            Qt::QueuedConnection);
    });
}

void PicturePreviewProvider::decoded(quint64 generation, const QString &path, const QImage &image,
                                     QSize stored, bool ok)
{
    if (generation != m_generation || path != m_path)
        return; // an older file's picture
    m_loading = false;
    if (!ok) {
        // A picture that cannot be read leaves nothing of an earlier one behind.
        m_view->clearPicture();
        m_window->pnlImageSize->clear();
        return;
    }
    m_view->setPicture(image, stored);
    m_window->pnlImageSize->setText(QStringLiteral("Size: ") + QString::number(stored.width()) +
                                    QStringLiteral(" x ") + QString::number(stored.height()));
    applyZoom();
}

void PicturePreviewProvider::applyZoom()
{
    if (!m_view)
        return;
    if (m_window->cboZoom->currentIndex() <= 0)
        m_view->fit();
    else
        m_view->setZoom(m_window->cboZoom->currentText().toInt());
    ensureResolution();
}

void PicturePreviewProvider::ensureResolution()
{
    // A picture decoded for a smaller zoom is decoded again for a larger one.
    if (!m_view->hasPicture() || m_loading)
        return;
    const QSize stored = m_view->pictureSize();
    const QSize shown = m_view->shownImage().size();
    if (shown.width() >= stored.width() && shown.height() >= stored.height())
        return;
    const QSize zoomed = m_view->zoomedSize() * m_view->devicePixelRatioF();
    if (zoomed.width() > shown.width() + 1 || zoomed.height() > shown.height() + 1)
        startDecode(m_path, false);
}

void PicturePreviewProvider::print()
{
    // Without a picture there is no height to print at: no print job is started.
    if (!m_view || !m_view->hasPicture())
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!widgets::choosePrinter(printer.get(), m_window))
        return;
    // The picture is decoded on the pool, no larger than it lands on paper, and printed when it
    // comes; the window goes on meanwhile under a busy cursor. It prints what was chosen, even
    // when another file is shown by then.
    const double width = m_window->spinWidth->value();
    const QSize stored = m_view->pictureSize();
    const QSize box(std::max(1, int(std::ceil(printer->logicalDpiX() * width))),
                    std::max(1, int(std::ceil(printer->logicalDpiY() * width * stored.height() /
                                              std::max(1, stored.width())))));
    const quint64 id = ++m_printCount;
    if (m_prints.empty())
        QApplication::setOverrideCursor(Qt::BusyCursor);
    m_prints[id] = PrintJob{std::move(printer), m_window->PreviewFile, width};
    QPointer<PictureView> view = m_view;
    auto cancel = m_printCancel;
    auto *self = this;
    (void)QtConcurrent::run(m_pool.get(), [=, path = m_path] {
        LoadedPicture p = loadPicture(path, box, cancel.get());
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            view.data(),
            [=, image = std::move(p.image)] {
                if (view)
                    self->printDecoded(id, image);
            },
            Qt::QueuedConnection);
    });
}

void PicturePreviewProvider::printDecoded(quint64 id, const QImage &image)
{
    auto it = m_prints.find(id);
    if (it == m_prints.end())
        return;
    PrintJob job = std::move(it->second);
    m_prints.erase(it);
    if (m_prints.empty())
        QApplication::restoreOverrideCursor();
    // A picture that can no longer be read prints nothing.
    if (!image.isNull())
        printPicture(*job.printer, job.path, image, job.widthInches);
}

bool printPicture(QPrinter &printer, const QString &path, const QImage &picture, double widthInches)
{
    if (picture.isNull() || picture.width() <= 0)
        return false;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    p.setFont(font);
    p.setPen(Qt::black);
    // Rounded to the nearest, halves to even.
    const int x = int(std::nearbyint(dpiX * 0.5)), y = int(std::nearbyint(dpiY * 0.5));
    p.drawText(QRect(x, y, int(p.device()->width()) - x, int(dpiY)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, path);
    const double heightInches = widthInches * picture.height() / picture.width();
    const QRectF target(dpiX * 0.5, dpiY * 0.8, dpiX * widthInches, dpiY * heightInches);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
    return p.end();
}

void addPictureProviders(PreviewProviderList &list)
{
    list.add<PicturePreviewProvider>();
}

} // namespace graphics
