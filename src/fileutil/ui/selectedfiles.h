#pragma once
// The files selected in an explorer window's list, in display order, folders left out: each by
// its path from the listing (its exact bytes), with the texts the list shows for it.
#include <QList>
#include <QString>

class ExplorerWindow;

namespace fileutil {

struct SelectedFile
{
    QString path;     // full path, decoded losslessly
    QString caption;  // the name as the list shows it
    QString sizeText; // the Details view's Size and Date texts
    QString dateText;
};

QList<SelectedFile> selectedFiles(ExplorerWindow *window);

} // namespace fileutil
