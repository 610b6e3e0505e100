#include "preview/ui/views/textview.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <limits>

TextView::TextView(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("RichEdit1"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QTextEdit::NoWrap);
    m_feedTimer = new QTimer(this);
    m_feedTimer->setInterval(0);
    connect(m_feedTimer, &QTimer::timeout, this, &TextView::feed);
}

TextView::~TextView() = default;

std::unique_ptr<QTextDocument> TextView::newDocument() const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(m_documentFont);
    return doc;
}

void TextView::setTextDocument(QTextDocument *doc)
{
    doc->setParent(this);
    setDocument(doc); // the previous document, a child of the view too, goes with it
    moveCursor(QTextCursor::Start);
}

void TextView::stopFeeding()
{
    m_feedTimer->stop();
    m_pendingRich.reset();
    m_pendingPlain.clear();
    m_pendingPos = 0;
    m_sliceChars = SliceChars;
}

void TextView::restartDocument()
{
    // The shown document is emptied and refilled rather than replaced: a new document costs
    // the view two more layouts of its first slice (one when it is set, one for the page
    // size), which was most of the time from a selection to its text.
    QTextDocument *doc = document();
    doc->clear();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(m_documentFont);
}

void TextView::startShown()
{
    moveCursor(QTextCursor::Start);
    horizontalScrollBar()->setValue(0);
}

void TextView::showPlainText(const QString &text)
{
    stopFeeding();
    m_pendingPlain = text;
    restartDocument();
    appendSlice(document(), SliceChars);
    startShown();
    if (textPending())
        m_feedTimer->start();
}

void TextView::showRichText(std::unique_ptr<QTextDocument> full)
{
    stopFeeding();
    if (full->characterCount() <= SliceChars) {
        setTextDocument(full.release());
        return;
    }
    m_pendingRich = std::move(full);
    m_pendingBlock = m_pendingRich->begin();
    restartDocument();
    appendSlice(document(), SliceChars);
    startShown();
    if (textPending())
        m_feedTimer->start();
}

bool TextView::textPending() const
{
    return m_pendingRich ? m_pendingBlock.isValid() : m_pendingPos < m_pendingPlain.size();
}

// Adds about `chars` characters of the pending text to the end of `doc`, in whole lines
// (plain text) or whole blocks with their formats (rich text).
void TextView::appendSlice(QTextDocument *doc, int chars)
{
    QTextCursor out(doc);
    out.movePosition(QTextCursor::End);
    out.beginEditBlock();
    if (!m_pendingRich) {
        qsizetype end = m_pendingPlain.size();
        if (end - m_pendingPos > chars) {
            const qsizetype nl = m_pendingPlain.indexOf(QLatin1Char('\n'), m_pendingPos + chars);
            end = nl < 0 ? end : nl + 1;
        }
        out.insertText(QStringView(m_pendingPlain).sliced(m_pendingPos, end - m_pendingPos).toString());
        m_pendingPos = end;
        if (m_pendingPos >= m_pendingPlain.size()) {
            m_pendingPlain.clear();
            m_pendingPos = 0;
        }
    } else if (m_pendingBlock.isValid()) {
        const bool empty = doc->isEmpty();
        QTextBlock last = m_pendingBlock;
        int taken = last.length();
        while (last.next().isValid() && taken < chars) {
            last = last.next();
            taken += last.length();
        }
        QTextCursor range(m_pendingRich.get());
        range.setPosition(m_pendingBlock.position());
        range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        if (empty)
            out.setBlockFormat(m_pendingBlock.blockFormat());
        else
            out.insertBlock(m_pendingBlock.blockFormat(), m_pendingBlock.charFormat());
        out.insertFragment(QTextDocumentFragment(range));
        m_pendingBlock = last.next();
        if (!m_pendingBlock.isValid())
            m_pendingRich.reset();
    }
    out.endEditBlock();
}

void TextView::feed()
{
    if (!textPending()) {
        m_feedTimer->stop();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    appendSlice(document(), m_sliceChars);
    // Keep each slice within a couple of milliseconds: the next selection waits for the slice
    // under way before its own text shows.
    const qint64 us = spent.nsecsElapsed() / 1000;
    if (us < 1000)
        m_sliceChars = std::min(m_sliceChars * 2, 1 << 16);
    else if (us > 2500)
        m_sliceChars = std::max(m_sliceChars / 2, 1024);
    if (!textPending())
        m_feedTimer->stop();
}

void TextView::completeText()
{
    while (textPending())
        appendSlice(document(), std::numeric_limits<int>::max() / 2);
    m_feedTimer->stop();
}
