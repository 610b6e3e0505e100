#include "core/text/utility.h"
#include "widgets/appmessagebox.h"
#include "app/ui/commandwiring.h"
#include "app/ui/globals.h"
#include "app/ui/mainwindow.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filefilterdialog.h"
#include "explorer/ui/gotofolderdialog.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The MDI child that is (or was last) active; it stays current while a dialog has the focus.
QWidget *currentMdiWidget(MainWindow *main)
{
    QMdiSubWindow *w = main->mdiArea->currentSubWindow();
    return w ? w->widget() : nullptr;
}

// The explorer window the commands work on: the current MDI child when it is one, else the
// explorer window activated last, provided it is still open.
ExplorerWindow *targetExplorer(MainWindow *main)
{
    if (auto *child = qobject_cast<ExplorerWindow *>(currentMdiWidget(main)))
        return child;
    const QList<ExplorerWindow *> open = main->explorerWindows();
    return open.contains(CurrentExplorer) ? CurrentExplorer : nullptr;
}

// The preview window is highlighted when the current MDI child is not an explorer window.
bool previewHighlighted(MainWindow *main)
{
    QWidget *w = currentMdiWidget(main);
    return w && !qobject_cast<ExplorerWindow *>(w);
}

} // namespace

void wireFilterCommands(MainWindow *main)
{
    auto *dialog = new FileFilterDialog(main);

    QObject::connect(main->actFileFilter, &QAction::triggered, main, [main, dialog] {
        if (previewHighlighted(main)) {
            widgets::AppMessageBox(QStringLiteral("You cannot set a file filter while the preview window is "
                                              "highlighted.\nPlease click on a file window then try again."),
                               QStringLiteral("Error"), core::MbIconWarning);
            return;
        }
        dialog->setTarget(targetExplorer(main));
        dialog->exec();
    });
    QObject::connect(main->actNoFilter, &QAction::triggered, main, [main, dialog] {
        if (previewHighlighted(main)) {
            widgets::AppMessageBox(QStringLiteral("You cannot remove a file filter while the preview window is "
                                              "highlighted.\nPlease click on a file window then try again."),
                               QStringLiteral("Error"), core::MbIconWarning);
            return;
        }
        dialog->clearFilters(targetExplorer(main));
    });
    QObject::connect(main->GoToFolder1, &QAction::triggered, main, [main] {
        ExplorerWindow *child = targetExplorer(main);
        if (!child) {
            // With no explorer window open, going to a folder opens one there.
            main->actNewWindowExecute();
            child = targetExplorer(main);
            if (!child)
                return;
        }
        GoToFolderDialog::execute(child, main);
    });

    main->setAvailable(main->actFileFilter, true);
    main->setAvailable(main->actNoFilter, true);
    main->setAvailable(main->GoToFolder1, true);
}
