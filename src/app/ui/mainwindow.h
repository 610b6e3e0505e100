#pragma once
// The main window: an MDI frame with up to four explorer windows and the preview
// window, two toolbars (commands; Run box and drive bar) and the main menu, built from the
// command table (commandtable.h).
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "app/ui/previewproviders.h"
#include "widgets/commandhost.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class ExplorerWindow;
class HelpWindow;
class PreviewWindow;
struct ExplorerSettings;
namespace core {
class SettingsStore;
}

class MainWindow : public QMainWindow, public widgets::CommandHost
{
    Q_OBJECT
public:
    // The last Window-menu arrangement, repeated when a window opens.
    enum class ArrangeMode { None, Cascade, Horizontal, Vertical };

    MainWindow();
    ~MainWindow() override;

    QMdiArea *mdiArea = nullptr;
    QList<QToolButton *> driveButtons;
    // The history menus of the Back and Forward buttons.
    QMenu *backMenu = nullptr, *forwardMenu = nullptr;

    int explorerWindowCount() const;
    QList<ExplorerWindow *> explorerWindows() const override; // in the frame's creation order
    // The current frame child when it is an explorer window, else the one activated last.
    ExplorerWindow *activeExplorer() const override;
    QFont listingFont() const override { return m_listingFont; }
    QColor listingColor() const override { return m_listingColor; }
    void setListingFont(const QFont &font);
    void setListingFont(const QFont &font, const QColor &color) override;
    void applyListingSettings() override;
    // The listing options of the explorer windows, from the settings and the listing font.
    ExplorerSettings explorerSettings() const;
    ArrangeMode arrangeMode() const { return m_arrangeMode; }

    // Commands a later part of the program provides stay disabled until it registers them.
    bool isAvailable(QAction *a) const;

    // The command host.
    QAction *command(QAnyStringView name) const override;
    QString activeFolder() const override;
    QStringList activeSelection() const override;
    widgets::FocusArea activeFocus() const override;
    QWidget *dialogParent() override { return this; }
    core::SettingsStore *settings() const override { return m_settings; }
    bool saveSettings() override;
    widgets::RunningJobs *runningJobs() const override { return m_runningJobs; }
    FileCommands *fileCommands() const override { return m_fileCommands; }
    fileops::UndoHistory *undoHistory() const override { return m_undoHistory; }
    void setCommandAvailable(QAction *action, bool available) override;
    void enableCommand(QAction *action, bool enabled) override;
    void updatePasteCommand() override;
    void refreshTrees() override;
    ExplorerWindow *openExplorerWindow() override;
    void showExplorerWindow(ExplorerWindow *window) override;
    void forEachExplorerWindow(QObject *context, std::function<void(ExplorerWindow *)> fn) override;
    QMdiArea *windowArea() const override { return mdiArea; }
    void arrangeWindows() override { arrange(); }
    PreviewWindow *previewWindow() const override;
    void setPreviewWindow(PreviewWindow *window) override;
    const PreviewProviderList &previewProviders() const override { return *m_previewProviders; }

    // The Window menu's commands.
    void newWindow();
    void tileHorizontally();
    void tileVertically();
    void cascade();
    void arrange();

    // View > Show Hidden Files, as stored (shown when nothing is stored).
    bool showHiddenFiles() const;

    // The desktop session ends (SIGTERM, SIGHUP): the window closes as if the user closed it,
    // saving its settings once, without asking anything: open dialogs are cancelled and running
    // work is cancelled and waited for. sessionEnded follows the close.
    void endSession();

Q_SIGNALS:
    void explorerWindowsChanged();
    // The explorer windows of the last run are back (the splash goes then).
    void windowsRestored();
    // The window closed for the end of the session: the program should end now.
    void sessionEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildCommands();
    void buildMenus();
    void buildToolbars();
    void buildDriveBar();
    void connectCommands();
    void wireSubsystems();
    // At the first show: the explorer windows of the last run, the drive bar, the preview.
    void restoreWindows();
    // The settings save hook: records the explorer window layout.
    void storeLayout();
    ExplorerWindow *createExplorer();
    void childClosing(ExplorerWindow *child);
    void setViewStyle(int style);
    void checkViewStyle(int style);
    // Enables the commands whose row has a focus rule, for the focus in the active window.
    void applyFocusRules(widgets::FocusArea area);
    void onExplorerActivated(ExplorerWindow *window);
    void onExplorerItemSelected(const QString &path, bool isFolder);
    void onExplorerFolderChanged(const QString &path);
    void historyMoved();
    void showHistoryMenu(QMenu *menu, bool back);
    void expandDrive(bool expand);
    // The save of the close: once per showing of the window.
    void saveOnClose();
    void finishSession();
    void restorePlacement();
    void rebuildWindowMenu();
    void helpContents();

    core::SettingsStore *m_settings = nullptr;
    QHash<QString, QAction *> m_commands;
    QHash<int, QMenu *> m_menus; // by commands::MenuId
    QToolBar *m_commandBar = nullptr, *m_runBar = nullptr;
    QLabel *m_runLabel = nullptr, *m_drivesLabel = nullptr;
    QComboBox *m_runBox = nullptr;
    QPushButton *m_runButton = nullptr;
    QFont m_listingFont;
    QFont m_designFont;
    QColor m_listingColor;
    QList<QAction *> m_windowListActions;
    bool m_shownOnce = false;
    bool m_saved = false;
    bool m_destroying = false;
    bool m_sessionEnding = false;
    QPointer<ExplorerWindow> m_active;
    QPointer<PreviewWindow> m_preview;
    const std::shared_ptr<const PreviewProviderList> m_previewProviders = appPreviewProviders();
    QPointer<HelpWindow> m_help;
    widgets::RunningJobs *m_runningJobs = nullptr;
    FileCommands *m_fileCommands = nullptr;
    fileops::UndoHistory *m_undoHistory = nullptr;
    ArrangeMode m_arrangeMode = ArrangeMode::None;
    struct ExplorerWatcher
    {
        QPointer<QObject> context;
        std::function<void(ExplorerWindow *)> fn;
    };
    QList<ExplorerWatcher> m_explorerWatchers;
};
