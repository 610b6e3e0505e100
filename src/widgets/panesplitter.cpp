/*
 * Remembers a first-pane width, chosen by dragging or by setFirstPaneWidth, together with its
 * share of the room beside the handle. It reapplies that width on every resize through
 * proportionalPaneWidth.
 */
#include "widgets/panesplitter.h"

#include "widgets/windowgeometry.h"

#include <QResizeEvent>

namespace widgets {

namespace {
int paneRoom(const QSplitter *s)
{
    return std::max(0, s->width() - s->handleWidth());
}
} // namespace

PaneSplitter::PaneSplitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    connect(this, &QSplitter::splitterMoved, this, [this](int pos, int) {
        // Ignores moves made by applyWidth's own setSizes, which would otherwise overwrite the
        // chosen width.
        if (m_applying || count() < 2)
            return;
        m_chosenWidth = pos;
        if (const int room = paneRoom(this); room > 0)
            m_chosenShare = double(pos) / room;
    });
}

void PaneSplitter::setFirstPaneWidth(int width, double share)
{
    m_chosenWidth = std::max(0, width);
    if (share >= 0)
        m_chosenShare = share;
    else if (const int room = paneRoom(this); room > m_chosenWidth)
        m_chosenShare = double(m_chosenWidth) / room;
    applyWidth();
}

void PaneSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    applyWidth();
}

void PaneSplitter::applyWidth()
{
    if (count() < 2 || m_chosenWidth < 0 || width() <= 0)
        return;
    const int room = paneRoom(this);
    // With room 600, width 300 and share 0.3, this gives min(300, 180) = 180.
    const int first = proportionalPaneWidth(room, m_chosenWidth, m_chosenShare);
    m_applying = true;
    setSizes({first, room - first});
    m_applying = false;
}

} // namespace widgets
