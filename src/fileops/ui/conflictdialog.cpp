/*
 * Builds a modal question window for one FileQuestion and turns the user's pick into a FileAnswer.
 * The constructor lays out several parts in order: the plain-text message, then (for conflicts
 * only) a two-line comparison of the new and existing item, then an apply-to-all checkbox, then a
 * right-aligned row of buttons made by addChoice. Every button, and Escape or the close box
 * through reject, ends in choose. choose records the answer once, emits answered and then closes
 * the dialog.
 */
#include "fileops/ui/conflictdialog.h"

#include "core/fs/pathcodec.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace fileops {

static QString describe(const QString &what, bool isDir, qint64 size, qint64 mtimeMs)
{
    // The time uses the user's locale in short format; for a folder the size is left out, since
    // only files show a formatted size.
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(mtimeMs), QLocale::ShortFormat);
    if (isDir)
        return QStringLiteral("%1: folder, modified %2").arg(what, when);
    return QStringLiteral("%1: %2, modified %3").arg(what, QLocale().formattedDataSize(size), when);
}

QString ConflictDialog::captionFor(const FileQuestion &q)
{
    switch (q.kind) {
    case FileQuestion::Conflict:
        return QStringLiteral("Replace or Skip");
    case FileQuestion::UnreadableFolder:
        return q.sourceIsDir ? QStringLiteral("Folder Cannot Be Read")
                             : QStringLiteral("Item Cannot Be Read");
    default:
        return QStringLiteral("Error");
    }
}

ConflictDialog::ConflictDialog(const FileQuestion &q, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConflictDialog"));
    setWindowTitle(captionFor(q));
    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(q.message, this);
    message->setObjectName(QStringLiteral("lblMessage"));
    message->setWordWrap(true);
    // Plain text keeps a file name that looks like markup from being rendered as rich text.
    message->setTextFormat(Qt::PlainText);
    layout->addWidget(message);
    if (q.kind == FileQuestion::Conflict) {
        auto *details = new QLabel(
            describe(QStringLiteral("New"), q.sourceIsDir, q.sourceSize, q.sourceMTime) + QLatin1Char('\n') +
                describe(QStringLiteral("Existing"), q.targetIsDir, q.targetSize, q.targetMTime),
            this);
        details->setObjectName(QStringLiteral("lblDetails"));
        details->setTextFormat(Qt::PlainText);
        layout->addWidget(details);
    }
    m_all = new QCheckBox(q.kind == FileQuestion::Conflict ? QStringLiteral("Do this for all conflicts")
                                                           : QStringLiteral("Do this for all errors"),
                          this);
    m_all->setObjectName(QStringLiteral("chkApplyToAll"));
    layout->addWidget(m_all);
    m_buttons = new QHBoxLayout;
    // The stretch is added before any button, so every button that addChoice appends lines up on
    // the right.
    m_buttons->addStretch();
    layout->addLayout(m_buttons);
    if (q.kind == FileQuestion::Conflict) {
        // Without canReplace there is no Replace button at all; when both sides are folders the
        // same Replace answer is labelled Merge.
        if (q.canReplace)
            addChoice(QStringLiteral("cmdReplace"),
                      q.sourceIsDir && q.targetIsDir ? QStringLiteral("&Merge") : QStringLiteral("&Replace"),
                      FileAnswer::Replace);
        addChoice(QStringLiteral("cmdKeepBoth"), QStringLiteral("&Keep Both"), FileAnswer::KeepBoth);
        // Skip is the default button, so Enter answers Skip in both kinds of question.
        addChoice(QStringLiteral("cmdSkip"), QStringLiteral("&Skip"), FileAnswer::Skip)->setDefault(true);
    } else {
        // An unreadable folder always offers Retry; any other error offers it only when the
        // question says canRetry.
        if (q.kind == FileQuestion::UnreadableFolder || q.canRetry)
            addChoice(QStringLiteral("cmdRetry"), QStringLiteral("&Retry"), FileAnswer::Retry);
        addChoice(QStringLiteral("cmdSkip"), QStringLiteral("&Skip"), FileAnswer::Skip)->setDefault(true);
    }
    addChoice(QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), FileAnswer::Cancel);
}

QPushButton *ConflictDialog::addChoice(const QString &objectName, const QString &text,
                                       FileAnswer::Choice choice)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // With auto-default off, focusing another button does not steal Enter from the Skip default.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, choice] { choose(choice); });
    m_buttons->addWidget(button);
    return button;
}

void ConflictDialog::choose(FileAnswer::Choice choice)
{
    // Guards against a second answer, such as a close event arriving after a button already chose,
    // so answered is emitted exactly once.
    if (m_done)
        return;
    m_done = true;
    m_answer.choice = choice;
    // The checkbox only carries over to Replace, Keep Both and Skip; Retry and Cancel apply to
    // this question even when it is ticked.
    m_answer.forAll = m_all->isChecked() && choice != FileAnswer::Retry && choice != FileAnswer::Cancel;
    emit answered(m_answer);
    // The base class reject is called directly, because the override below would route back into
    // choose.
    if (choice == FileAnswer::Cancel)
        QDialog::reject();
    else
        accept();
}

void ConflictDialog::reject()
{
    // Escape and the close box go through choose, so they also emit answered with Cancel instead
    // of closing silently.
    choose(FileAnswer::Cancel);
}

} // namespace fileops
