/*
 * Wires the Trash's commands to the host's actions. Each trigger reads the active Trash window's
 * selection (or, for Empty, the whole trash model), asks for confirmation where the deletion is
 * permanent, and builds a TrashOperationJob or TrashEmptyJob on the stack. It hands the job to
 * runTrashJob, then shows the job's errors and refreshes the trees and the trash model. An update
 * lambda recomputes the three commands' enabling; it runs once at wiring, on each explorer
 * window's trash-state change, activation and destruction, and before the shared popup menu opens.
 */
#include "fileops/ui/trashcommands.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileops/engine/trashoperation.h"
#include "fileops/ui/conflictdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/commandhost.h"
#include "widgets/jobprogressdialog.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

QString itemsText(qsizetype count)
{
    // 1 gives "1 item", 3 gives "3 items"; 0 gives "0 items".
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

void showErrors(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    // At most five errors are listed: with 8 errors the text is the first five lines plus "... and
    // 3 more."
    constexpr qsizetype shown = 5;
    QString text = errors.mid(0, shown).join(QLatin1Char('\n'));
    if (errors.size() > shown)
        text += QStringLiteral("\n... and %1 more.").arg(errors.size() - shown);
    widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

bool confirm(const QString &text)
{
    // Any answer but IdYes counts as a refusal.
    return widgets::AppMessageBox(text, QStringLiteral("Confirm"), core::MbIconWarning | core::MbYesNo) ==
           core::IdYes;
}

// Runs a trash job beside the windows with the progress window; a name taken at a restore is
// asked with the conflict question, which offers Keep Both, Skip and Cancel (never Replace).
void runTrashJob(widgets::CommandHost *host, core::Job &job, std::function<void()> work, const QString &verb,
                 fileops::TrashOperationJob *asking)
{
    core::JobRunner runner(job, std::move(work));
    runner.setDescription(QStringLiteral("Trash command"), QStringLiteral("Trash commands"));
    QWidget *parent = host->dialogParent();
    // Tracks the conflict dialog currently open; it turns null once that dialog, deleted on close,
    // is gone, which the close below relies on.
    QPointer<fileops::ConflictDialog> question;
    widgets::runWithProgress(
        runner, verb, parent, host->runningJobs(), [&](widgets::JobProgressDialog &progress) {
            // Delete and Empty pass nullptr, so their jobs get no question listener.
            if (!asking)
                return;
            asking->setQuestionListener(widgets::answerOnWindowThread<fileops::FileQuestion>(
                progress,
                [asking, parent, &question](widgets::JobProgressDialog &p, const fileops::FileQuestion &q) {
                    // A question arriving after the job was cancelled is dropped unanswered.
                    if (asking->isCancelled())
                        return;
                    p.beginQuestion();
                    // Opened with open(), so it does not block; its answer comes back through the
                    // answered signal, which is where the job is answered.
                    auto *dialog = new fileops::ConflictDialog(q, parent);
                    dialog->setAttribute(Qt::WA_DeleteOnClose);
                    dialog->setWindowModality(Qt::ApplicationModal);
                    question = dialog;
                    // The progress window may be gone by the time the user answers; the guard
                    // skips endQuestion then, but the job is still answered.
                    QPointer<widgets::JobProgressDialog> progressWindow(&p);
                    QObject::connect(dialog, &fileops::ConflictDialog::answered, dialog,
                                     [asking, progressWindow](const fileops::FileAnswer &a) {
                                         if (progressWindow)
                                             progressWindow->endQuestion();
                                         asking->answer(a);
                                     });
                    dialog->open();
                    dialog->activateWindow();
                }));
        });
    // A question of a job cancelled meanwhile has nobody to answer any more.
    if (question)
        question->close();
}

} // namespace

void wireTrashCommands(widgets::CommandHost *host, const TrashActions &a)
{
    // The restore action is the context of every connection here, so they all end when it is
    // destroyed.
    QObject *context = a.restore;
    // Yields the active explorer only while it shows the Trash; null otherwise, which disables the
    // commands and makes each trigger return early.
    auto trashWindow = [host]() -> ExplorerWindow * {
        ExplorerWindow *c = host->activeExplorer();
        return c && c->showsTrash() ? c : nullptr;
    };
    auto update = [host, a, trashWindow] {
        ExplorerWindow *c = trashWindow();
        const QList<desktop::TrashItem> items = c ? c->selectedTrashItems() : QList<desktop::TrashItem>();
        // Restore needs at least one restorable selected item, Delete Permanently any selection,
        // and Empty only an active Trash window, even with nothing selected.
        host->enableCommand(a.restore,
                            std::any_of(items.cbegin(), items.cend(),
                                        [](const desktop::TrashItem &i) { return i.restorable(); }));
        host->enableCommand(a.remove, !items.isEmpty());
        host->enableCommand(a.empty, c != nullptr);
    };
    // `c` may be null when the window closed during the job; then only the errors and the trees
    // are handled.
    auto afterwards = [host](ExplorerWindow *c, const QStringList &errors) {
        showErrors(errors);
        host->refreshTrees();
        // The watchers bring the change too; this makes it show without waiting for them.
        if (c)
            c->list()->trashModel()->refresh();
    };

    QObject::connect(a.restore, &QAction::triggered, context, [host, trashWindow, afterwards] {
        ExplorerWindow *c = trashWindow();
        const QList<desktop::TrashItem> items = c ? c->selectedTrashItems() : QList<desktop::TrashItem>();
        if (items.isEmpty())
            return;
        // Held as a QPointer because the window can close while the job runs; it then reaches
        // afterwards as null.
        QPointer<ExplorerWindow> window(c);
        fileops::TrashOperationJob job(fileops::TrashOperationJob::Restore, items);
        runTrashJob(
            host, job, [&job] { job.run(); }, QStringLiteral("Restoring"), &job);
        afterwards(window, job.errors());
    });
    auto deletePermanently = [host, trashWindow, afterwards] {
        ExplorerWindow *c = trashWindow();
        const QList<desktop::TrashItem> items = c ? c->selectedTrashItems() : QList<desktop::TrashItem>();
        if (items.isEmpty())
            return;
        QPointer<ExplorerWindow> window(c);
        // One item is named in the question: its original file name when restorable, otherwise its
        // name in the Trash, decoded for display; more items give a count such as "3 items".
        const QString what =
            items.size() == 1 ? QStringLiteral("“%1”").arg(core::displayName(core::decodePath(
                                    items.first().restorable() ? core::fileNameOf(items.first().originalPath)
                                                               : items.first().name)))
                              : itemsText(items.size());
        if (!confirm(QStringLiteral("Delete %1 permanently? This cannot be undone.").arg(what)))
            return;
        fileops::TrashOperationJob job(fileops::TrashOperationJob::Delete, items);
        runTrashJob(
            host, job, [&job] { job.run(); }, QStringLiteral("Deleting"), nullptr);
        afterwards(window, job.errors());
    };
    QObject::connect(a.remove, &QAction::triggered, context, deletePermanently);
    // The frame's Delete (and its key) in the Trash: the same as Delete Permanently.
    QObject::connect(a.frameDelete, &QAction::triggered, context, [trashWindow, deletePermanently] {
        // Only acts while the active window shows the Trash.
        if (trashWindow())
            deletePermanently();
    });
    QObject::connect(a.empty, &QAction::triggered, context, [host, trashWindow, afterwards] {
        ExplorerWindow *c = trashWindow();
        if (!c)
            return;
        QPointer<ExplorerWindow> window(c);
        // Folders and the row count are read before asking, so the count in the question is the
        // model's rows at that moment.
        const QList<desktop::TrashFolder> folders = c->list()->trashModel()->folders();
        const int count = c->list()->trashModel()->rowCount();
        if (!confirm(QStringLiteral("Empty the Trash? %1 will be deleted permanently. This cannot be undone.")
                         .arg(itemsText(count))))
            return;
        fileops::TrashEmptyJob job(folders);
        runTrashJob(
            host, job, [&job] { job.run(); }, QStringLiteral("Emptying the Trash"), nullptr);
        afterwards(window, job.errors());
    });

    // Marked available once here; their enabling is left to update from then on.
    for (QAction *action : {a.restore, a.remove, a.empty})
        host->setCommandAvailable(action, true);
    update();

    // One popup menu, parented to the host's dialog parent, is shared by every explorer window.
    auto *menu = new QMenu(host->dialogParent());
    menu->setObjectName(QStringLiteral("mnuTrash"));
    menu->addAction(a.restore);
    menu->addAction(a.remove);
    menu->addSeparator();
    menu->addAction(a.empty);
    host->forEachExplorerWindow(context, [context, menu, update](ExplorerWindow *c) {
        QObject::connect(c, &ExplorerWindow::trashStateChanged, context, update);
        QObject::connect(c, &ExplorerWindow::activated, context, update);
        // Queued, so update runs from the event loop after the window's destroyed signal rather
        // than during its teardown.
        QObject::connect(c, &QObject::destroyed, context, update, Qt::QueuedConnection);
        QObject::connect(c->list(), &explorer::FileListView::trashMenuRequested, context,
                         [menu, update](const QPoint &pos) {
                             // Enabling is recomputed just before the popup, so the menu matches
                             // the current selection.
                             update();
                             menu->popup(pos);
                         });
    });
}
