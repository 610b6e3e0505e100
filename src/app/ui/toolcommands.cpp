#include "app/ui/commandwiring.h"

#include "app/ui/globals.h"
#include "app/ui/mainwindow.h"
#include "crypto/ui/encryptdialog.h"
#include "foldersize/ui/foldersizewindow.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"

#include <QAction>
#include <QDir>

// Tools that work on the active explorer window's folder and selection.
void wireToolCommands(MainWindow *main)
{
    auto encrypt = [main](bool decrypt) {
        const QStringList selected = CurrentList ? CurrentList->selectedPaths() : QStringList();
        const QString folder = CurrentTree ? CurrentTree->currentPath() : QString();
        EncryptDialog::execute(decrypt, selected, folder, main);
    };
    QObject::connect(main->Encrypt1, &QAction::triggered, main, [encrypt] { encrypt(false); });
    QObject::connect(main->Decrypt1, &QAction::triggered, main, [encrypt] { encrypt(true); });
    main->setAvailable(main->Encrypt1, true);
    main->setAvailable(main->Decrypt1, true);

    QObject::connect(main->FolderSizes1, &QAction::triggered, main, [main] {
        const QString folder = CurrentTree ? CurrentTree->currentPath() : QString();
        FolderSizeWindow::execute(folder.isEmpty() ? QDir::homePath() : folder, main);
    });
    main->setAvailable(main->FolderSizes1, true);
}
