#pragma once
// A two-pane splitter whose first pane keeps the width the user gave it while the window is
// wide, and shares a narrow window in proportion (see proportionalPaneWidth).
#include <QSplitter>

namespace widgets {

class PaneSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit PaneSplitter(QWidget *parent = nullptr);

    // The first pane's width as if the user had dragged it there, and its share of the
    // splitter's width at that moment (taken from the current width when not given).
    void setFirstPaneWidth(int width, double share = -1);
    int chosenFirstPaneWidth() const { return m_chosenWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth();

    int m_chosenWidth = -1;
    double m_chosenShare = 0.3;
    bool m_applying = false;
};

} // namespace widgets
