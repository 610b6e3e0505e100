#include "app/ui/desktoprequests.h"

#include "app/ui/windowactivation.h"
#include "core/fs/pathcodec.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileops/ui/propertiesdialog.h"
#include "widgets/commandhost.h"

#include <QWidget>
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

void bringToFront(widgets::CommandHost &host, const QString &startupId)
{
    if (QWidget *parent = host.dialogParent())
        windowactivation::activate(parent->window(), startupId);
}

} // namespace

void showFolders(widgets::CommandHost &host, const QStringList &folders, const QString &startupId)
{
    ExplorerWindow *last = nullptr;
    for (const QString &folder : folders) {
        ExplorerWindow *w = windowFor(host);
        if (!w)
            break;
        w->navigateTo(folder);
        host.showExplorerWindow(w);
        last = w;
    }
    bringToFront(host, startupId);
    // The keyboard goes to the list, as after a click in it: Select All and Copy take the items.
    if (last)
        last->list()->setFocus(Qt::OtherFocusReason);
}

void showItems(widgets::CommandHost &host, const QStringList &items, const QString &startupId)
{
    QStringList parents;
    QList<QStringList> names;
    for (QString item : items) {
        while (item.size() > 1 && item.endsWith(QLatin1Char('/')))
            item.chop(1);
        const qsizetype slash = item.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || slash == item.size() - 1) {
            showFolders(host, {item}, startupId); // the root has no parent to be selected in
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
    ExplorerWindow *last = nullptr;
    for (qsizetype i = 0; i < parents.size(); ++i) {
        ExplorerWindow *w = windowFor(host);
        if (!w)
            break;
        w->navigateTo(parents[i]);
        w->selectWhenListed(names[i]);
        host.showExplorerWindow(w);
        last = w;
    }
    if (parents.isEmpty())
        return;
    bringToFront(host, startupId);
    if (last)
        last->list()->setFocus(Qt::OtherFocusReason);
}

void showProperties(widgets::CommandHost &host, const QStringList &items, const QString &startupId)
{
    QWidget *parent = host.dialogParent();
    if (parent)
        windowactivation::restore(parent->window());
    windowactivation::activate(fileops::PropertiesDialog::showFor(items, parent), startupId);
}

void showPaths(widgets::CommandHost &host, const QStringList &paths, const QString &startupId)
{
    QStringList folders, others;
    for (const QString &p : paths)
        (isFolder(p) ? folders : others) << p;
    if (!folders.isEmpty())
        showFolders(host, folders, startupId);
    showItems(host, others, startupId);
}

} // namespace desktoprequests
