#include "widgets/windowgeometry.h"

#include <algorithm>

namespace widgets {

namespace {

// The strip of the frame a user grabs to move the window.
QRect titleStrip(const QRect &g)
{
    return QRect(g.left(), g.top(), g.width(), std::min(g.height(), 24));
}

QRect fitInside(QRect g, const QRect &screen)
{
    g.setWidth(std::min(g.width(), screen.width()));
    g.setHeight(std::min(g.height(), screen.height()));
    if (g.right() > screen.right())
        g.moveRight(screen.right());
    if (g.bottom() > screen.bottom())
        g.moveBottom(screen.bottom());
    if (g.left() < screen.left())
        g.moveLeft(screen.left());
    if (g.top() < screen.top())
        g.moveTop(screen.top());
    return g;
}

} // namespace

QRect placeOnScreens(QRect saved, bool hasPosition, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return saved;
    if (hasPosition) {
        // The screen that shows most of the title bar holds the window; enough of the bar to
        // grab (a reasonable handle, not one pixel) must be on it.
        const QRect strip = titleStrip(saved);
        const QRect *best = nullptr;
        qint64 bestArea = 0;
        for (const QRect &s : screens) {
            const QRect shared = s.intersected(strip);
            const qint64 area = qint64(shared.width()) * shared.height();
            if (area > bestArea) {
                bestArea = area;
                best = &s;
            }
        }
        const QRect shared = best ? best->intersected(strip) : QRect();
        if (best && shared.width() >= std::min(strip.width(), 100) &&
            shared.height() >= std::min(strip.height(), 8)) {
            // A window may span screens on purpose; only one larger than its screen moves.
            if (saved.width() > best->width() || saved.height() > best->height())
                return fitInside(saved, *best);
            return saved;
        }
    }
    const QRect &primary = screens.first();
    QRect g = saved;
    g.setWidth(std::min(g.width(), primary.width()));
    g.setHeight(std::min(g.height(), primary.height()));
    g.moveCenter(primary.center());
    return fitInside(g, primary);
}

QList<QRect> cascadeRects(const QRect &area, int count, int step, const QSize &minimum)
{
    QList<QRect> out;
    if (count <= 0)
        return out;
    const int w = std::min(area.width(), std::max(minimum.width(), area.width() - step * (count - 1)));
    const int h = std::min(area.height(), std::max(minimum.height(), area.height() - step * (count - 1)));
    // When the windows are at their minimum the steps wrap round so all stay inside the area.
    const int roomX = std::max(0, area.width() - w), roomY = std::max(0, area.height() - h);
    const int fit = step > 0 ? std::max(1, std::min(roomX, roomY) / step + 1) : 1;
    for (int i = 0; i < count; ++i) {
        const int k = i % fit;
        out << QRect(area.left() + k * step, area.top() + k * step, w, h);
    }
    return out;
}

int proportionalPaneWidth(int total, int chosenWidth, double chosenShare)
{
    if (total <= 0)
        return 0;
    const int share = int(total * std::clamp(chosenShare, 0.0, 1.0) + 0.5);
    return std::clamp(std::min(chosenWidth, share), 0, total);
}

} // namespace widgets
