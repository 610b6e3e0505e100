/*
 * Connects the Zip and Unzip actions to the host's active folder and selection, then marks both
 * commands available. Zip opens the zip dialog with the folder, the selection and whether the list
 * has focus.
 */
#include "archive/ui/archivecommands.h"

#include "archive/ui/unzipdialog.h"
#include "archive/ui/zipdialog.h"
#include "widgets/commandhost.h"

#include <QAction>

void wireArchiveCommands(widgets::CommandHost *host, const ArchiveActions &actions)
{
    QObject::connect(actions.zip, &QAction::triggered, actions.zip, [host] {
        ZipDialog::execute(host->activeFolder(), host->activeSelection(),
                           host->activeFocus() == widgets::FocusArea::List, host->dialogParent(),
                           host->runningJobs());
    });
    QObject::connect(actions.unzip, &QAction::triggered, actions.unzip, [host] {
        // Unzip works on the first selected path only and does nothing when the selection is
        // empty.
        const QStringList selection = host->activeSelection();
        if (!selection.isEmpty())
            UnzipDialog::execute(selection.first(), false, host->dialogParent(), host->runningJobs());
    });
    host->setCommandAvailable(actions.zip, true);
    host->setCommandAvailable(actions.unzip, true);
}
