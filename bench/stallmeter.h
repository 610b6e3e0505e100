#pragma once
// The event loop's longest gap: a 1 ms timer notes how long the loop went without turning,
// from construction on. Takes the wall clock with it for the total time.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class StallMeter
{
public:
    StallMeter()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { m_worst = std::max(m_worst, m_gap.restart()); });
        m_clock.start();
        m_gap.start();
        m_tick.start();
    }
    // The longest gap so far, counting the one still open.
    qint64 worstMs() const { return std::max(m_worst, m_gap.elapsed()); }
    double seconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_clock, m_gap;
    qint64 m_worst = 0;
    QTimer m_tick;
};
