/*
 * Connects the File Filter, No Filter and Go To Folder actions for a CommandHost and marks them
 * available. A single FileFilterDialog is built per call and kept for reuse; it is the context
 * object of all three connections, so they end when it is destroyed. Both filter commands are
 * refused with a warning while the current MDI child is not an explorer window. Go To Folder opens
 * an explorer window when none is active and then runs GoToFolderDialog on it.
 */
#include "explorer/ui/filtercommands.h"

#include "core/text/utility.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filefilterdialog.h"
#include "explorer/ui/gotofolderdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/commandhost.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The preview window is highlighted when the current frame child is not an explorer window.
bool previewHighlighted(widgets::CommandHost *host)
{
    // With no window area or no current subwindow, the preview is not counted as highlighted.
    QMdiSubWindow *w = host->windowArea() ? host->windowArea()->currentSubWindow() : nullptr;
    // Any subwindow whose widget is not an ExplorerWindow counts as the preview.
    return w && w->widget() && !qobject_cast<ExplorerWindow *>(w->widget());
}

} // namespace

void wireFilterCommands(widgets::CommandHost *host, const FilterActions &actions)
{
    // The dialog is reused for every File Filter and No Filter trigger.
    auto *dialog = new FileFilterDialog(host->dialogParent());

    QObject::connect(actions.fileFilter, &QAction::triggered, dialog, [host, dialog] {
        if (previewHighlighted(host)) {
            widgets::AppMessageBox(
                QStringLiteral("You cannot set a file filter while the preview window is "
                               "highlighted.\nPlease click on a file window then try again."),
                QStringLiteral("Error"), core::MbIconWarning);
            return;
        }
        // The target is set on each trigger, so the dialog always works on the explorer that is
        // active at that moment.
        dialog->setTarget(host->activeExplorer());
        dialog->exec();
    });
    QObject::connect(actions.noFilter, &QAction::triggered, dialog, [host, dialog] {
        if (previewHighlighted(host)) {
            widgets::AppMessageBox(
                QStringLiteral("You cannot remove a file filter while the preview window is "
                               "highlighted.\nPlease click on a file window then try again."),
                QStringLiteral("Error"), core::MbIconWarning);
            return;
        }
        // No Filter works through the same dialog object but does not show it.
        dialog->clearFilters(host->activeExplorer());
    });
    // Go To Folder does not check for the preview window.
    QObject::connect(actions.goToFolder, &QAction::triggered, dialog, [host] {
        ExplorerWindow *child = host->activeExplorer();
        if (!child) {
            // With no explorer window open, going to a folder opens one there.
            child = host->openExplorerWindow();
            if (!child)
                return;
        }
        GoToFolderDialog::execute(child, host->dialogParent());
    });

    // All three commands are made available right after they are connected.
    host->setCommandAvailable(actions.fileFilter, true);
    host->setCommandAvailable(actions.noFilter, true);
    host->setCommandAvailable(actions.goToFolder, true);
}
