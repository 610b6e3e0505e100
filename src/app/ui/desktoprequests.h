#pragma once
// What other programs ask of the running file manager (the command line handed over, the file
// manager D-Bus interface), carried out in the main window's explorer windows. The window shown
// comes to the front on behalf of the caller's startup id (see windowactivation.h); none is
// fine.
#include <QStringList>

namespace widgets {
class CommandHost;
}

namespace desktoprequests {

// Opens each folder in an explorer window: a new one while there are fewer than four, then the
// active one. The keyboard focus goes to the last one's list.
void showFolders(widgets::CommandHost &host, const QStringList &folders, const QString &startupId = {});
// Shows each item in its parent folder, selected, with the keyboard focus in the list; a folder
// too is selected in its parent, not opened. Items of one folder share a window.
void showItems(widgets::CommandHost &host, const QStringList &items, const QString &startupId = {});
// Opens the Properties window of the items.
void showProperties(widgets::CommandHost &host, const QStringList &items, const QString &startupId = {});
// Folders go to showFolders, everything else to showItems.
void showPaths(widgets::CommandHost &host, const QStringList &paths, const QString &startupId = {});

} // namespace desktoprequests
