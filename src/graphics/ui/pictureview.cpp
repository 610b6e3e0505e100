/*
 * Shows one image scaled by a zoom percentage of its stored pixel size, with the scroll bar values
 * as the offset of its top left corner. setPicture, setZoom, fit and resizes all end by
 * recomputing the scroll ranges from zoomedSize. While fitting, each new picture and each call to
 * fit recomputes the zoom from the widget size. paintEvent maps the visible part of the viewport
 * back onto the decoded image, whose size may differ from the stored one, and draws only that
 * part. Left-button drags move both scroll bars by the mouse's movement.
 */
#include "graphics/ui/pictureview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace graphics {

PictureView::PictureView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("Image1"));
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::OpenHandCursor);
}

// Example: a 400x300 view and an 800x400 picture give min(0.5, 0.75) x 100 = 50.
double PictureView::fitZoom(QSize view, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 0;
    return std::min(double(view.width()) / picture.width(), double(view.height()) / picture.height()) * 100.0;
}

void PictureView::setPicture(const QImage &shown, QSize stored)
{
    m_image = shown;
    m_stored = stored;
    // While fitting, the zoom follows the new stored size; otherwise the old zoom is kept and only
    // the scroll ranges change.
    if (m_fitting)
        fit();
    else
        updateScrollBars();
    viewport()->update();
}

void PictureView::clearPicture()
{
    m_image = QImage();
    m_stored = QSize();
    updateScrollBars();
    viewport()->update();
}

void PictureView::setZoom(double percent)
{
    // Any explicit zoom leaves fit mode and lets the scroll bars come back as needed.
    m_fitting = false;
    m_zoom = percent;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateScrollBars();
    viewport()->update();
}

void PictureView::fit()
{
    m_fitting = true;
    // Fitted, the whole picture is seen: no scroll bars take room from it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing happens for a picture without width or height.
    if (m_stored.width() > 0 && m_stored.height() > 0)
        m_zoom = fitZoom(size(), m_stored);
    updateScrollBars();
    viewport()->update();
}

QSize PictureView::zoomedSize() const
{
    if (m_stored.isEmpty())
        return {};
    // Rounded to whole pixels and kept at least 1x1, so paintEvent's scale factors stay finite;
    // e.g. a 1000x10 picture at 4% gives 40x1 (0.4 rounds to 0 and is raised to 1).
    return QSize(std::max(1, int(std::lround(m_stored.width() * m_zoom / 100.0))),
                 std::max(1, int(std::lround(m_stored.height() * m_zoom / 100.0))));
}

void PictureView::updateScrollBars()
{
    const QSize z = zoomedSize();
    const QSize v = viewport()->size();
    // The range is how far the zoomed picture overhangs the viewport, 0 when it fits: 1200 wide in
    // a 500 viewport scrolls 0..700.
    horizontalScrollBar()->setRange(0, std::max(0, z.width() - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, z.height() - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void PictureView::paintEvent(QPaintEvent *)
{
    if (!hasPicture())
        return;
    QPainter p(viewport());
    const QSize z = zoomedSize();
    const QSize v = viewport()->size();
    // A picture smaller than the view sits in its top left corner, as it scrolls from there.
    const QRect target(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), z.width(), z.height());
    // Clipping to the viewport leaves only the on-screen part, so a large zoom never scales the
    // whole image.
    const QRect visible = target.intersected(QRect(QPoint(0, 0), v));
    if (visible.isEmpty())
        return;
    // Only the part of the picture that is seen is scaled.
    const double sx = double(m_image.width()) / z.width(), sy = double(m_image.height()) / z.height();
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                        visible.width() * sx, visible.height() * sy);
    // Smoothing is used only when the decoded image is shrunk on screen.
    p.setRenderHint(QPainter::SmoothPixmapTransform, sx > 1.0 || sy > 1.0);
    p.drawImage(QRectF(visible), m_image, source);
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    Q_EMIT resized();
}

void PictureView::scrollContentsBy(int, int)
{
    // paintEvent reads the offset from the scroll bars, so a repaint is all a scroll needs.
    viewport()->update();
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // The last mouse position; each move scrolls by the change since it.
    m_dragFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint now = event->position().toPoint();
    const QPoint d = now - m_dragFrom;
    m_dragFrom = now;
    // Subtracting makes the picture follow the hand: dragging right by 10 lowers the value by 10,
    // and setValue keeps it inside the range.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
}

void PictureView::mouseReleaseEvent(QMouseEvent *)
{
    // Releasing any button ends a drag.
    m_dragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}

} // namespace graphics
