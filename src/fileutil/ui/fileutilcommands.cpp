#include "fileutil/ui/fileutilcommands.h"

#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileutil/ui/filedatedialog.h"
#include "fileutil/ui/grouprenamedialog.h"
#include "widgets/commandhost.h"

#include <QAction>
#include <QPointer>

void wireFileUtilCommands(widgets::CommandHost *host, const FileUtilActions &actions)
{
    QObject::connect(actions.groupRename, &QAction::triggered, actions.groupRename, [host] {
        ExplorerWindow *window = host->activeExplorer();
        if (!window)
            return;
        fileutil::GroupRenameDialog::execute(host->activeFolder(), fileutil::selectedFiles(window),
                                             host->dialogParent(), host->runningJobs());
    });
    QObject::connect(actions.changeDateTime, &QAction::triggered, actions.changeDateTime, [host] {
        QPointer<ExplorerWindow> window = host->activeExplorer();
        if (!window)
            return;
        if (fileutil::FileDateDialog::execute(host->activeFolder(), fileutil::selectedFiles(window),
                                              host->dialogParent(),
                                              host->runningJobs()) == QDialog::Accepted &&
            window)
            window->list()->refresh();
    });
    host->setCommandAvailable(actions.groupRename, true);
    host->setCommandAvailable(actions.changeDateTime, true);
}
