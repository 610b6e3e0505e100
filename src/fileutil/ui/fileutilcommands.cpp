/*
 * Wires the Group Rename and Change Date/Time actions to the active explorer window. Each handler
 * does nothing when no window is active or the window shows a read-only place. Each holds the
 * window in a QPointer, so a window closed while the modal dialog ran is not touched afterwards.
 */
#include "fileutil/ui/fileutilcommands.h"

#include "core/fs/pathparts.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileutil/ui/filedatedialog.h"
#include "fileutil/ui/grouprenamedialog.h"
#include "widgets/commandhost.h"

#include <QAction>
#include <QHash>
#include <QPointer>

void wireFileUtilCommands(widgets::CommandHost *host, const FileUtilActions &actions)
{
    QObject::connect(actions.groupRename, &QAction::triggered, actions.groupRename, [host] {
        QPointer<ExplorerWindow> window = host->activeExplorer();
        if (!window || window->isReadOnlyPlace()) // nothing in a trash is renamed
            return;
        // The selection stays what it was, the renamed files under their new names.
        QStringList names;
        for (const QString &path : window->list()->selectedPaths())
            names << core::fileNameOf(path);
        QList<std::pair<QString, QString>> renamed;
        fileutil::GroupRenameDialog::execute(host->activeFolder(), fileutil::selectedFiles(window),
                                             host->dialogParent(), host->runningJobs(), &renamed);
        // The window may be gone after the modal dialog. If nothing was renamed, the old selection
        // still holds.
        if (!window || renamed.isEmpty())
            return;
        // Keyed by bare file name. Each selected name whose file was renamed is swapped for its
        // new name, and the others are kept. Example: with "a.txt" renamed to "a.bak", "a.bak" is
        // selected once the list shows it.
        QHash<QString, QString> newName;
        for (const auto &[from, to] : std::as_const(renamed))
            newName.insert(core::fileNameOf(from), core::fileNameOf(to));
        for (QString &name : names)
            name = newName.value(name, name);
        window->selectWhenListed(names);
    });
    QObject::connect(actions.changeDateTime, &QAction::triggered, actions.changeDateTime, [host] {
        QPointer<ExplorerWindow> window = host->activeExplorer();
        if (!window || window->isReadOnlyPlace()) // nor changed in a trash
            return;
        // The list is refreshed only on Accepted and only while the window still exists, so the
        // new dates appear.
        if (fileutil::FileDateDialog::execute(host->activeFolder(), fileutil::selectedFiles(window),
                                              host->dialogParent(),
                                              host->runningJobs()) == QDialog::Accepted &&
            window)
            window->list()->refresh();
    });
    host->setCommandAvailable(actions.groupRename, true);
    host->setCommandAvailable(actions.changeDateTime, true);
}
