#pragma once
// What the commands and tool dialogs of the subsystems may ask of the window that hosts them:
// the active explorer window's folder, selection and focus, a parent for their dialogs, the
// settings store, enabling their commands and a few frame services. The main window implements
// it; commands never see the main window itself.
#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QColor;
class QFont;
class QMdiArea;
class QObject;
class QWidget;
class ExplorerWindow;
class FileCommands;
class PreviewWindow;
class PreviewProviderList;
namespace core {
class SettingsStore;
}
namespace fileops {
class UndoHistory;
}

namespace widgets {

class RunningJobs;

// Which control of an explorer window has the focus.
enum class FocusArea { None, Tree, List, Location };

class CommandHost
{
public:
    virtual ~CommandHost() = default;

    // The active explorer window (the one activated last while it is open), or none.
    virtual ExplorerWindow *activeExplorer() const = 0;
    virtual QList<ExplorerWindow *> explorerWindows() const = 0;
    // The folder of the active window's tree; empty for a virtual folder or without a window.
    virtual QString activeFolder() const = 0;
    // The full paths selected in the active window's list.
    virtual QStringList activeSelection() const = 0;
    // Where the focus is in the active window (also while a menu of the frame is open).
    virtual FocusArea activeFocus() const = 0;

    virtual QWidget *dialogParent() = 0;
    // The main window's settings (listing options, preview limit).
    virtual core::SettingsStore *settings() const = 0;
    // Writes the settings to their file now (atomically, with the window layout), as closing
    // the host does: a command that changed them (Options Save, User Tools OK) loses nothing
    // when the program ends otherwise. False when they could not be written; the user was told.
    virtual bool saveSettings() = 0;
    // The work running for the host (file operations, encryption, Destroy, any subsystem's
    // core::JobRunner): what is added here is asked about and cancelled before the host closes.
    virtual RunningJobs *runningJobs() const = 0;
    // The file commands, once wired (their job runner serves ShellFileOperation); else none.
    virtual FileCommands *fileCommands() const = 0;
    // The last file operations that may be undone (Edit > Undo); the file commands add to it.
    virtual fileops::UndoHistory *undoHistory() const = 0;

    // The host's command of that objectName (a row of the command table), or none.
    virtual QAction *command(QAnyStringView name) const = 0;
    // A command is available once the subsystem providing it wired it; until then it stays off.
    virtual void setCommandAvailable(QAction *action, bool available) = 0;
    // Enables a command when it is available; `enabled` false always disables it.
    virtual void enableCommand(QAction *action, bool enabled) = 0;
    // Paste follows the clipboard: on while it holds files.
    virtual void updatePasteCommand() = 0;

    // The listing font of the explorer windows (the host's own font) and its colour; an invalid
    // colour stands for the palette's text colour.
    virtual QFont listingFont() const = 0;
    virtual QColor listingColor() const = 0;
    // Sets the listing font and colour and applies them to every explorer window.
    virtual void setListingFont(const QFont &font, const QColor &color) = 0;
    // Applies the listing options of the settings (folder exclusion, grid lines) and the listing
    // font to every explorer window.
    virtual void applyListingSettings() = 0;

    // Refreshes the folder trees of every explorer window (after a file operation).
    virtual void refreshTrees() = 0;
    // Opens one more explorer window (at most four) and returns it, or none when four are open.
    virtual ExplorerWindow *openExplorerWindow() = 0;
    // Brings an explorer window and the frame to the front.
    virtual void showExplorerWindow(ExplorerWindow *window) = 0;
    // Runs `fn` for every explorer window open now and for each one opened later, while
    // `context` lives.
    virtual void forEachExplorerWindow(QObject *context, std::function<void(ExplorerWindow *)> fn) = 0;

    // The frame's window area (the preview window lives there beside the explorer windows).
    virtual QMdiArea *windowArea() const = 0;
    // Repeats the last Window-menu arrangement.
    virtual void arrangeWindows() = 0;
    // The open preview window, or none; the preview command sets it as it opens and closes it.
    virtual PreviewWindow *previewWindow() const = 0;
    virtual void setPreviewWindow(PreviewWindow *window) = 0;
    // The providers every preview window is made with, gathered from the parts at start.
    virtual const PreviewProviderList &previewProviders() const = 0;
};

} // namespace widgets
