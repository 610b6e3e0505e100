/*
 * Collects, for each selected row of the window's list that is not a folder, its full path and the
 * name, size and date texts the model shows for it, in row order.
 */
#include "fileutil/ui/selectedfiles.h"

#include "explorer/engine/filelistmodel.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"

namespace fileutil {

QList<SelectedFile> selectedFiles(ExplorerWindow *window)
{
    QList<SelectedFile> files;
    // A null window gives an empty list.
    if (!window)
        return files;
    explorer::FileListView *list = window->list();
    explorer::FileListModel *model = list->model();
    for (int r = 0; r < list->count(); ++r) {
        if (!list->isSelected(r) || model->entry(r).isDir)
            continue;
        // Reads each column's display text, so the captured texts match the list.
        auto text = [model, r](int column) { return model->index(r, column).data().toString(); };
        files.append({model->fullPath(r), text(explorer::FileListModel::NameColumn),
                      text(explorer::FileListModel::SizeColumn), text(explorer::FileListModel::DateColumn)});
    }
    return files;
}

} // namespace fileutil
