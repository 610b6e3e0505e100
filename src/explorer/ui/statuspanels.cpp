#include "explorer/ui/statuspanels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

StatusPanels::StatusPanels(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        layout->addWidget(m_panels[i]);
    }
    layout->addStretch(1);
    setFixedHeight(fontMetrics().height() + 8);
}

QString StatusPanels::text(int panel) const
{
    return m_panels[panel]->text();
}

void StatusPanels::setText(int panel, const QString &text)
{
    m_panels[panel]->setText(text);
}

int StatusPanels::panelWidth(int panel) const
{
    return m_panels[panel]->width();
}

void StatusPanels::setPanelWidth(int panel, int width)
{
    m_panels[panel]->setFixedWidth(qMax(0, width));
}

int StatusPanels::panelAt(const QPoint &pos) const
{
    for (int i = 0; i < 4; ++i)
        if (m_panels[i]->geometry().contains(pos))
            return i;
    return -1;
}

void StatusPanels::mousePressEvent(QMouseEvent *event)
{
    const int p = panelAt(event->pos());
    if (p >= 0)
        Q_EMIT panelClicked(p);
    QFrame::mousePressEvent(event);
}
