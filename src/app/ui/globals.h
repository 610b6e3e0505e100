#pragma once
// The process-wide references every command and tool dialog works through.
#include <QtGlobal>
#include <functional>

class QString;

namespace explorer {
class FolderTreeView;
class FileListView;
}
namespace explorer {
class NavigationHistory;
}
class QComboBox;
class ExplorerWindow;
class MainWindow;
class PreviewWindow;
class StatusPanels;

// Set when an explorer window is activated; never cleared.
extern explorer::FolderTreeView *CurrentTree;
extern explorer::FileListView *CurrentList;
extern QComboBox *CurrentCombo;
extern explorer::NavigationHistory *CurrentHistory;
extern StatusPanels *CurrentStatus;
// The explorer window created last.
extern ExplorerWindow *CurrentChild;
// The active explorer window (the one that set the references above), or none.
extern ExplorerWindow *CurrentExplorer;
// The open preview window, or none.
extern PreviewWindow *frmPreview;
extern MainWindow *frmMain;
// The last Window-menu arrangement: ' ' none, 'C' cascade, 'H' horizontal, 'V' vertical.
extern char ArrangeMode;
// Running byte total of the selection of the list that has the focus (64-bit, never below 0).
extern qint64 SelectedBytes;

// Preview hand-offs; they do nothing while no preview window is open.
void ShowPreview(const QString &path, bool isFolder, qint64 size);
void ClearPreview();
extern std::function<void(const QString &, bool, qint64)> PreviewShowHook;
extern std::function<void()> PreviewClearHook;
