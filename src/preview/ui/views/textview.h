#pragma once
// The preview window's read-only text view (RichEdit1), shared by every kind shown as text.
// Long texts reach it a slice at a time: the start at once, the rest while the event loop runs,
// since laying out a long text at once would hold the window for the better part of a second.
#include <QFont>
#include <QTextBlock>
#include <QTextEdit>

#include <memory>

class QTimer;

class TextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    // The font of plain text in documents made from now on (the preview font).
    void setDocumentFont(const QFont &font) { m_documentFont = font; }
    // An empty document in the document font, to be filled and given to showRichText.
    std::unique_ptr<QTextDocument> newDocument() const;

    void showPlainText(const QString &text);
    void showRichText(std::unique_ptr<QTextDocument> full);

    // True while the end of a long text is still being added.
    bool textPending() const;
    // Adds what is left of a long text at once (before a search or a print).
    void completeText();

private:
    static constexpr int SliceChars = 4096; // a screenful or two

    void setTextDocument(QTextDocument *doc);
    // Empties the shown document for a new text in the document font.
    void restartDocument();
    // The start of the text in view, as after a new document.
    void startShown();
    void stopFeeding();
    void appendSlice(QTextDocument *doc, int chars);
    void feed();

    QFont m_documentFont;
    // The rest of a long text: plain text from a position, rich text from a block on.
    QString m_pendingPlain;
    qsizetype m_pendingPos = 0;
    std::unique_ptr<QTextDocument> m_pendingRich;
    QTextBlock m_pendingBlock;
    int m_sliceChars = SliceChars;
    QTimer *m_feedTimer = nullptr;
};
