#pragma once
// A small window that shows what the clipboard holds: its formats, and its text, picture or
// file list, following every change.
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;

namespace tools {

class ClipboardViewer : public QWidget
{
    Q_OBJECT
public:
    explicit ClipboardViewer(QWidget *parent = nullptr);

    // What the window shows now: "text", "picture", "files" or "empty".
    QString shownKind() const;

public slots:
    void refresh();

private:
    QListWidget *m_formats;
    QStackedWidget *m_pages;
    QPlainTextEdit *m_text;
    QLabel *m_picture;
    QListWidget *m_files;
    QLabel *m_empty;
};

} // namespace tools
