#include "app/ui/desktoprequests.h"

#include "core/fs/pathcodec.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileops/ui/propertiesdialog.h"
#include "widgets/commandhost.h"

#include <sys/stat.h>

namespace desktoprequests {

namespace {

ExplorerWindow *windowFor(widgets::CommandHost &host)
{
    // The main window opens no fifth explorer window; then the active one is reused.
    if (ExplorerWindow *w = host.openExplorerWindow())
        return w;
    return host.activeExplorer();
}

bool isFolder(const QString &path)
{
    struct stat st;
    return ::stat(core::encodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void showFolders(widgets::CommandHost &host, const QStringList &folders)
{
    for (const QString &folder : folders) {
        ExplorerWindow *w = windowFor(host);
        if (!w)
            return;
        w->navigateTo(folder);
        host.showExplorerWindow(w);
    }
}

void showItems(widgets::CommandHost &host, const QStringList &items)
{
    QStringList parents;
    QList<QStringList> names;
    for (QString item : items) {
        while (item.size() > 1 && item.endsWith(QLatin1Char('/')))
            item.chop(1);
        const qsizetype slash = item.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || slash == item.size() - 1) {
            showFolders(host, {item}); // the root has no parent to be selected in
            continue;
        }
        const QString parent = slash == 0 ? QStringLiteral("/") : item.left(slash);
        const qsizetype at = parents.indexOf(parent);
        if (at < 0) {
            parents << parent;
            names << QStringList{item.mid(slash + 1)};
        } else {
            names[at] << item.mid(slash + 1);
        }
    }
    for (qsizetype i = 0; i < parents.size(); ++i) {
        ExplorerWindow *w = windowFor(host);
        if (!w)
            return;
        w->navigateTo(parents[i]);
        w->selectWhenListed(names[i]);
        host.showExplorerWindow(w);
        w->list()->setFocus(Qt::OtherFocusReason);
    }
}

void showProperties(widgets::CommandHost &host, const QStringList &items)
{
    auto *dialog = fileops::PropertiesDialog::showFor(items, host.dialogParent());
    dialog->raise();
    dialog->activateWindow();
}

void showPaths(widgets::CommandHost &host, const QStringList &paths)
{
    QStringList folders, others;
    for (const QString &p : paths)
        (isFolder(p) ? folders : others) << p;
    showFolders(host, folders);
    showItems(host, others);
}

} // namespace desktoprequests
