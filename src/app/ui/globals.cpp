#include "app/ui/globals.h"

#include <QString>
#include <functional>

explorer::FolderTreeView *CurrentTree = nullptr;
explorer::FileListView *CurrentList = nullptr;
QComboBox *CurrentCombo = nullptr;
explorer::NavigationHistory *CurrentHistory = nullptr;
StatusPanels *CurrentStatus = nullptr;
ExplorerWindow *CurrentChild = nullptr;
ExplorerWindow *CurrentExplorer = nullptr;
PreviewWindow *frmPreview = nullptr;
MainWindow *frmMain = nullptr;
char ArrangeMode = ' ';
qint64 SelectedBytes = 0;

// The preview window registers its hand-offs when it is built; until then they do nothing.
std::function<void(const QString &, bool, qint64)> PreviewShowHook;
std::function<void()> PreviewClearHook;

void ShowPreview(const QString &path, bool isFolder, qint64 size)
{
    if (frmPreview && PreviewShowHook)
        PreviewShowHook(path, isFolder, size);
}

void ClearPreview()
{
    if (frmPreview && PreviewClearHook)
        PreviewClearHook();
}
