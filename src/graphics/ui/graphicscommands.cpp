/*
 * Connects the Convert and Thumbnail actions so each trigger opens its window on the host's active
 * folder and selection as they are at that moment, and marks both commands available.
 */
#include "graphics/ui/graphicscommands.h"

#include "fileops/ui/filecommands_core.h"
#include "graphics/ui/convertdialog.h"
#include "graphics/ui/thumbnailwindow.h"
#include "widgets/commandhost.h"

#include <QAction>

void wireGraphicsCommands(widgets::CommandHost *host, const GraphicsActions &actions)
{
    // The action is also the context object, so the connection ends with the action.
    QObject::connect(actions.convert, &QAction::triggered, actions.convert, [host] {
        ConvertDialog::execute(host->activeFolder(), host->activeSelection(), host->dialogParent(),
                               host->runningJobs());
    });
    host->setCommandAvailable(actions.convert, true);
    QObject::connect(actions.thumbnail, &QAction::triggered, actions.thumbnail, [host] {
        FileCommands *files = host->fileCommands();
        // Without file commands, a default-constructed FileJobRunner is passed instead.
        ThumbnailWindow::execute(host->activeFolder(), host->activeSelection(), host->dialogParent(),
                                 files ? files->jobRunner() : fileops::FileJobRunner());
    });
    host->setCommandAvailable(actions.thumbnail, true);
}
