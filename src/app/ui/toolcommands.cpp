#include "app/ui/toolcommands.h"

#include "crypto/ui/encryptdialog.h"
#include "foldersize/ui/foldersizewindow.h"
#include "widgets/commandhost.h"

#include <QAction>
#include <QDir>

void wireToolCommands(widgets::CommandHost *host, const ToolActions &actions)
{
    QObject *context = actions.encrypt;
    auto encrypt = [host](bool decrypt) {
        EncryptDialog::execute(decrypt, host->activeSelection(), host->activeFolder(), host->dialogParent(),
                               host->runningJobs());
    };
    QObject::connect(actions.encrypt, &QAction::triggered, context, [encrypt] { encrypt(false); });
    QObject::connect(actions.decrypt, &QAction::triggered, context, [encrypt] { encrypt(true); });
    host->setCommandAvailable(actions.encrypt, true);
    host->setCommandAvailable(actions.decrypt, true);

    QObject::connect(actions.folderSizes, &QAction::triggered, context, [host] {
        const QString folder = host->activeFolder();
        FolderSizeWindow::execute(folder.isEmpty() ? QDir::homePath() : folder, host->dialogParent());
    });
    host->setCommandAvailable(actions.folderSizes, true);
}
