/*
 * Wires Edit > Undo to the host's undo history. Triggering takes the newest record out of the
 * history and runs an UndoJob for it with the progress window. It gives back what the job reports
 * as remaining, refreshes the trees and shows any skipped message. Conflicts met by the job are
 * asked with a ConflictDialog run by exec(). An application-wide UndoKeyGuard, owned by the
 * action, leaves the command's key to a focused, writable text editor.
 */
#include "fileops/ui/undocommand.h"

#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "fileops/engine/undojob.h"
#include "fileops/engine/undojournal.h"
#include "fileops/ui/conflictdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/commandhost.h"
#include "widgets/jobprogressdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// Gives the command's key to the text editor that has the focus: the shortcut is not taken
// (ShortcutOverride accepted) and the key press undoes the editor's text. Qt's line edit takes
// Alt+Backspace as its own undo only with the Windows key scheme, so on Linux the key would
// otherwise reach the command and undo files while the user types.
class UndoKeyGuard : public QObject
{
public:
    // Parented to the action, so it is deleted with it; the application-wide filter sees every
    // object's key events.
    explicit UndoKeyGuard(QAction *command) : QObject(command), m_command(command)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the focus widget's own event counts, so the same key propagated to a parent is not
        // handled twice.
        if (!isCommandKey(key) || watched != QApplication::focusWidget())
            return false;
        QWidget *w = static_cast<QWidget *>(watched);
        // An editable combo box is handled through its QLineEdit.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            w = combo->lineEdit();
        std::function<void()> undoText;
        // Read-only editors are skipped, so in them the key still reaches the command.
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            undoText = [line] { line->undo(); };
        else if (auto *text = qobject_cast<QTextEdit *>(w); text && !text->isReadOnly())
            undoText = [text] { text->undo(); };
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            undoText = [plain] { plain->undo(); };
        if (!undoText)
            return false; // no editor: the command runs
        // Accepting ShortcutOverride keeps the shortcut from firing; the following KeyPress then
        // performs the text undo. Returning true in both cases keeps the event from the widget's
        // own handling.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept(); // the key goes to the editor as a key press
        else
            undoText();
        return true;
    }

private:
    bool isCommandKey(const QKeyEvent *key) const
    {
        // Only single-chord shortcuts match: Alt+Backspace does, a two-step sequence never does.
        for (const QKeySequence &s : m_command->shortcuts())
            if (s.count() == 1 && s[0] == key->keyCombination())
                return true;
        return false;
    }
    QPointer<QAction> m_command;
};

void undoNewest(widgets::CommandHost *host)
{
    fileops::UndoHistory *history = host->undoHistory();
    fileops::UndoRecord record;
    // Nothing happens without a history or when take finds no record.
    if (!history || !history->take(&record))
        return;
    fileops::UndoJob job(record);
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("Undo command"), QStringLiteral("Undo commands"));
    widgets::runWithProgress(
        runner, QStringLiteral("Undoing"), host->dialogParent(), host->runningJobs(),
        [&job](widgets::JobProgressDialog &progress) {
            job.setQuestionListener(widgets::answerOnWindowThread<fileops::FileQuestion>(
                progress, [&job](widgets::JobProgressDialog &p, const fileops::FileQuestion &q) {
                    // Cancelled meanwhile (the main window closing): nobody waits any more.
                    if (job.isCancelled())
                        return;
                    p.beginQuestion();
                    // exec() blocks in a nested loop until the user answers; beginQuestion and
                    // endQuestion bracket it on the progress window.
                    fileops::ConflictDialog dialog(q, p.parentWidget());
                    dialog.setObjectName(QStringLiteral("UndoConflictDialog"));
                    dialog.exec();
                    p.endQuestion();
                    job.answer(dialog.answer());
                }));
        });
    // What the job reports as remaining goes back to the history rather than being dropped with
    // the taken record.
    history->giveBack(job.remaining());
    host->refreshTrees();
    if (!job.skippedMessage().isEmpty())
        widgets::AppMessageBox(job.skippedMessage(), QStringLiteral("Undo"),
                               core::MbIconWarning | core::MbOk);
}

} // namespace

void wireUndoCommand(widgets::CommandHost *host, QAction *undo)
{
    fileops::UndoHistory *history = host->undoHistory();
    if (!undo || !history)
        return;
    // Owned by the action, so the application filter goes away with it.
    new UndoKeyGuard(undo);
    host->setCommandAvailable(undo, true);
    auto update = [host, undo, history] {
        undo->setText(history->undoText());
        const QString tip = history->statusTip();
        undo->setStatusTip(tip);
        // The tooltip falls back to the undo text when the history gives no status tip.
        undo->setToolTip(tip.isEmpty() ? history->undoText() : tip);
        host->enableCommand(undo, history->canUndo());
    };
    QObject::connect(history, &fileops::UndoHistory::undoTextChanged, undo, update);
    QObject::connect(history, &fileops::UndoHistory::undoAvailable, undo, update);
    // The history is the context, so the connection ends if the history is destroyed.
    QObject::connect(undo, &QAction::triggered, history, [host] { undoNewest(host); });
    update();
}
