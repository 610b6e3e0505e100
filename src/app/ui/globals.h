#pragma once
// The process-wide references every command and tool dialog works through.
#include <QtGlobal>
#include <functional>

class QString;

namespace explorer {
class ShellTree;
class ShellList;
}
namespace explorer {
class NavigationHistory;
}
class QComboBox;
class TfrmChild;
class TfrmMain;
class TfrmPreview;
class StatusPanels;

// Set when an explorer window is activated; never cleared.
extern explorer::ShellTree *CurrentTree;
extern explorer::ShellList *CurrentList;
extern QComboBox *CurrentCombo;
extern explorer::NavigationHistory *CurrentHistory;
extern StatusPanels *CurrentStatus;
// The explorer window created last.
extern TfrmChild *CurrentChild;
// The active explorer window (the one that set the references above), or none.
extern TfrmChild *CurrentExplorer;
// The open preview window, or none.
extern TfrmPreview *frmPreview;
extern TfrmMain *frmMain;
// The last Window-menu arrangement: ' ' none, 'C' cascade, 'H' horizontal, 'V' vertical.
extern char ArrangeMode;
// Running byte total of the selection of the list that has the focus (64-bit, never below 0).
extern qint64 SelectedBytes;

// Preview hand-offs; they do nothing while no preview window is open.
void ShowPreview(const QString &path, bool isFolder, qint64 size);
void ClearPreview();
extern std::function<void(const QString &, bool, qint64)> PreviewShowHook;
extern std::function<void()> PreviewClearHook;
