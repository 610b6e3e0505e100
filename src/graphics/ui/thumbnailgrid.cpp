/*
 * Lays out a list of files as a grid of equal cells, as many columns as the viewport width holds,
 * and paints only the rows in view: each cell holds its thumbnail scaled to fit and centred, a red
 * frame when selected, and the cut file name below. Items get increasing ids on append, so a
 * thumbnail that arrives later finds its item by id even after removals have shifted indices.
 * Changes to items, thumbnail size or viewport go through layoutChanged, which resets the scroll
 * ranges and emits visibleChanged; scrolling emits it too, so a listener can reorder work by
 * visibleRange. Clicks and arrow, Home and End keys select through select, which scrolls the cell
 * into view and emits selectionChanged.
 */
#include "graphics/ui/thumbnailgrid.h"

#include "core/fs/pathparts.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace graphics {

namespace {
constexpr int Spacing = 6;      // between cells
constexpr int CaptionRoom = 20; // free space under each thumbnail
constexpr int Frame = 3;        // the red frame of the selected one
} // namespace

ThumbnailGrid::ThumbnailGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("ImageM1"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QFont ThumbnailGrid::captionFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

// Drops one character at a time from the end: width 100 keeps the longest prefix narrower than 95
// pixels, and the result is empty when even one character is too wide.
QString ThumbnailGrid::caption(const QString &name, const QFontMetrics &metrics, int width)
{
    QString text = name;
    while (!text.isEmpty() && metrics.horizontalAdvance(text) >= width - 5)
        text.chop(1);
    return text;
}

void ThumbnailGrid::clear()
{
    m_items.clear();
    m_selected = -1;
    layoutChanged();
}

int ThumbnailGrid::append(const QString &path)
{
    // Ids keep counting across clear, so an old id never matches a new item.
    const int id = m_nextId++;
    m_items.push_back({id, path, QImage()});
    layoutChanged();
    return id;
}

int ThumbnailGrid::indexOfId(int id) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return int(i);
    return -1;
}

QString ThumbnailGrid::fileName(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)].path : QString();
}

void ThumbnailGrid::setThumbnail(int id, const QImage &image)
{
    const int i = indexOfId(id);
    if (i < 0)
        return;
    // Stored even for an item out of view; the repaint draws it once its row is visible.
    m_items[size_t(i)].thumbnail = image;
    viewport()->update();
}

void ThumbnailGrid::removeAt(int index)
{
    if (index < 0 || index >= count())
        return;
    m_items.erase(m_items.begin() + index);
    // Past the end the selection moves to the new last item (-1 when empty); after the removed
    // item it shifts down by one; on the removed item itself it now names the next one. No
    // selectionChanged is emitted here.
    if (m_selected >= count())
        m_selected = count() - 1;
    else if (m_selected > index)
        --m_selected;
    layoutChanged();
}

void ThumbnailGrid::select(int index)
{
    // Out-of-range indices become -1.
    m_selected = index >= 0 && index < count() ? index : -1;
    if (m_selected >= 0) {
        const QRect r = cellRect(m_selected);
        // Scrolls just enough to show the whole cell: up to its top, or down until its bottom is
        // the last visible line.
        if (r.top() < verticalScrollBar()->value())
            verticalScrollBar()->setValue(r.top());
        else if (r.bottom() > verticalScrollBar()->value() + viewport()->height())
            verticalScrollBar()->setValue(r.bottom() - viewport()->height() + 1);
    }
    viewport()->update();
    // Emitted even when the index did not change.
    Q_EMIT selectionChanged(m_selected);
}

void ThumbnailGrid::setThumbnailSize(QSize size)
{
    m_thumb = size;
    layoutChanged();
}

QSize ThumbnailGrid::cellSize() const
{
    // A 100x100 thumbnail gives 106x126 cells.
    return QSize(m_thumb.width() + Spacing, m_thumb.height() + CaptionRoom + Spacing);
}

int ThumbnailGrid::columns() const
{
    // At least one column, even when the viewport is narrower than a cell; a 330-wide viewport
    // holds 3 cells of 106.
    return std::max(1, viewport()->width() / cellSize().width());
}

QRect ThumbnailGrid::cellRect(int index) const
{
    const QSize c = cellSize();
    const int cols = columns();
    // Cells run left to right, then down, inset by half the spacing; with 3 columns of 106x126
    // cells, index 4 sits at (109, 129).
    return QRect(Spacing / 2 + (index % cols) * c.width(), Spacing / 2 + (index / cols) * c.height(),
                 m_thumb.width(), m_thumb.height() + CaptionRoom);
}

void ThumbnailGrid::layoutChanged()
{
    const QSize c = cellSize();
    const int cols = columns();
    // Rows round up: 7 items in 3 columns take 3 rows.
    const int rows = (count() + cols - 1) / cols;
    verticalScrollBar()->setRange(0, std::max(0, rows * c.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(c.height() / 2);
    // Horizontal scrolling only exists when a single column is wider than the viewport.
    horizontalScrollBar()->setRange(0, std::max(0, c.width() - viewport()->width()));
    viewport()->update();
    Q_EMIT visibleChanged();
}

std::pair<int, int> ThumbnailGrid::visibleRange() const
{
    const int h = cellSize().height();
    const int cols = columns();
    // Whole rows from the one at the top edge to one past the row at the bottom edge: value 130,
    // height 300, 126-high cells and 3 columns give rows 1 to 3, indices 3 to 11. With no items it
    // gives (0, -1), an empty range.
    const int first = (verticalScrollBar()->value() / h) * cols;
    const int last = ((verticalScrollBar()->value() + viewport()->height()) / h + 1) * cols - 1;
    return {std::min(first, count()), std::min(last, count() - 1)};
}

void ThumbnailGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // Painting works in content coordinates, the same ones cellRect returns.
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const auto [first, last] = visibleRange();
    const QFont font = captionFont();
    const QFontMetrics fm(font, viewport());
    p.setFont(font);
    for (int i = first; i <= last && i < count(); ++i) {
        const QRect cell = cellRect(i);
        const QRect thumbRect(cell.topLeft(), m_thumb);
        const QImage &img = m_items[size_t(i)].thumbnail;
        if (!img.isNull()) {
            // Scaled to fit the box keeping its shape, then centred: a 200x100 image in 100x100
            // becomes 100x50 drawn 25 pixels down.
            const QSize s = img.size().scaled(m_thumb, Qt::KeepAspectRatio);
            const QRect target(thumbRect.left() + (m_thumb.width() - s.width()) / 2,
                               thumbRect.top() + (m_thumb.height() - s.height()) / 2, s.width(), s.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, img);
        }
        if (i == m_selected) {
            p.setPen(QPen(Qt::red, Frame));
            p.setBrush(Qt::NoBrush);
            p.drawRect(thumbRect.adjusted(1, 1, -1, -1));
        }
        // The file name in the free space under the thumbnail, centred on width - 5.
        const int w = m_thumb.width();
        const QString text = caption(core::fileNameOf(m_items[size_t(i)].path), fm, w);
        const int tw = fm.horizontalAdvance(text);
        p.setPen(Qt::black);
        // Centred on (w - 5) / 2 from the cell's left, with its baseline one ascent below a
        // 2-pixel gap under the box.
        p.drawText(QPoint(cell.left() + (w - 5) / 2 - tw / 2, thumbRect.bottom() + 2 + fm.ascent()), text);
    }
}

void ThumbnailGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutChanged();
}

void ThumbnailGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    Q_EMIT visibleChanged();
}

void ThumbnailGrid::mousePressEvent(QMouseEvent *event)
{
    // The event position is in viewport coordinates; adding the scroll offsets makes it comparable
    // with cellRect. A click outside every cell keeps the selection.
    const QPoint at =
        event->position().toPoint() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (int i = 0; i < count(); ++i)
        if (cellRect(i).contains(at)) {
            select(i);
            return;
        }
}

void ThumbnailGrid::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected (-1), Right gives 0 and Down gives columns - 1; Left and Up stay out
    // of range and are ignored.
    int to = m_selected;
    switch (event->key()) {
    case Qt::Key_Left:
        to -= 1;
        break;
    case Qt::Key_Right:
        to += 1;
        break;
    case Qt::Key_Up:
        to -= columns();
        break;
    case Qt::Key_Down:
        to += columns();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Moves past either end are ignored, so Up on the first row does nothing; the handled keys
    // never reach the base class.
    if (to >= 0 && to < count() && to != m_selected)
        select(to);
}

} // namespace graphics
