#pragma once
// The help window: the HTML help shipped with the program, with its contents.
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    // Shows `window`, or a new help window of `parent` when there is none, and returns it.
    static HelpWindow *showHelp(HelpWindow *window, QWidget *parent);
    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
