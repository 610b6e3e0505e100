#include "app/ui/commandwiring.h"

#include "app/ui/globals.h"
#include "app/ui/mainform.h"
#include "crypto/ui/encrypt.h"
#include "foldersize/ui/foldersize.h"
#include "explorer/ui/shelllist.h"
#include "explorer/ui/shelltree.h"

#include <QAction>
#include <QDir>

// Tools that work on the active explorer window's folder and selection.
void wireToolCommands(TfrmMain *main)
{
    auto encrypt = [main](bool decrypt) {
        const QStringList selected = CurrentList ? CurrentList->selectedPaths() : QStringList();
        const QString folder = CurrentTree ? CurrentTree->currentPath() : QString();
        TfrmEncrypt::execute(decrypt, selected, folder, main);
    };
    QObject::connect(main->Encrypt1, &QAction::triggered, main, [encrypt] { encrypt(false); });
    QObject::connect(main->Decrypt1, &QAction::triggered, main, [encrypt] { encrypt(true); });
    main->setAvailable(main->Encrypt1, true);
    main->setAvailable(main->Decrypt1, true);

    QObject::connect(main->FolderSizes1, &QAction::triggered, main, [main] {
        const QString folder = CurrentTree ? CurrentTree->currentPath() : QString();
        TfrmFolderSize::execute(folder.isEmpty() ? QDir::homePath() : folder, main);
    });
    main->setAvailable(main->FolderSizes1, true);
}
