#pragma once
// The main window: an MDI frame with up to four explorer windows and the preview
// window, two toolbars (commands; Run box and drive bar) and the main menu.
#include <QColor>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "app/ui/previewproviders.h"
#include "widgets/commandhost.h"

class QAction;
class QActionGroup;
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

    core::SettingsStore *PFormSettings1 = nullptr;
    QMdiArea *mdiArea = nullptr;
    QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr;
    QLabel *Panel2 = nullptr, *lblDrives = nullptr;
    QComboBox *cboRun = nullptr;
    QPushButton *cmdRun = nullptr;
    QList<QToolButton *> driveButtons;
    QMenu *mnuBack = nullptr, *mnuForward = nullptr;

    // Actions.
    QAction *actCut, *actCopy, *actPaste, *actBack, *actForward, *actUp, *actLargeIcons, *actSmallIcons,
        *actList, *actDetails, *actPreview, *actDelete, *actNewWindow, *actCascade, *actTileHoriz,
        *actTileVert, *actRefresh, *actZip, *actUnzip, *actExpandDrive, *actCollapseDrive, *actExpandFolder,
        *actCollapseFolder, *actFileFilter, *actNoFilter, *actConvert, *actThumbnail, *actSysInfo;
    // Menu items that are not actions of their own.
    QAction *Folder1, *Shortcut1, *Open1, *OpenWithAssociate1, *CreateShortcut1, *Rename1, *GroupRename1,
        *Properties1, *ChangeDateTime1, *Encrypt1, *Decrypt1, *Destroy1, *Exit1;
    QAction *SelectAll1, *DeselectAll1, *InvertSelection1, *GoToFolder1;
    QAction *ByName1, *BySize1, *ByType1, *ByDate1, *ByExtension1, *FolderSizes1;
    QAction *Find1, *MapNetworkDrive1, *DisconnectNetworkDrive1, *ControlPanel1, *ClipboardViewer1,
        *Calculator1, *DOSPrompt1, *FormatDiskette1, *CopyDiskette1, *Options1, *ConfigureUserTools1;
    QAction *mnuUserTool[9];
    QAction *HelpContents1, *About1;
    QMenu *FFile1, *Edit1, *View1, *Tools1, *Window1, *Help1;

    int ExplorerWindowCount() const;
    QList<ExplorerWindow *> explorerWindows() const override; // in the frame's creation order
    // The current frame child when it is an explorer window, else the one activated last.
    ExplorerWindow *activeExplorer() const override;
    QFont listingFont() const { return m_listingFont; }
    void setListingFont(const QFont &font);
    // The listing options of the explorer windows, from the settings and the listing font.
    ExplorerSettings explorerSettings() const;
    ArrangeMode arrangeMode() const { return m_arrangeMode; }

    // Commands a later part of the program provides stay disabled until it registers them.
    bool isAvailable(QAction *a) const;
    // The focus table: five file menu items, Create Zip, Unzip, Convert.
    void setFocusCommands(bool fileItems, bool zip, bool unzip, bool convert);

    // The command host.
    QString activeFolder() const override;
    QStringList activeSelection() const override;
    widgets::FocusArea activeFocus() const override;
    QWidget *dialogParent() override { return this; }
    core::SettingsStore *settings() const override { return PFormSettings1; }
    widgets::RunningJobs *runningJobs() const override { return m_runningJobs; }
    FileCommands *fileCommands() const override { return m_fileCommands; }
    void setCommandAvailable(QAction *action, bool available) override;
    void enableCommand(QAction *action, bool enabled) override;
    void updatePasteCommand() override { UpdatePasteAction(); }
    void refreshTrees() override;
    ExplorerWindow *openExplorerWindow() override;
    void showExplorerWindow(ExplorerWindow *window) override;
    void forEachExplorerWindow(QObject *context, std::function<void(ExplorerWindow *)> fn) override;
    QMdiArea *windowArea() const override { return mdiArea; }
    void arrangeWindows() override { arrange(); }
    PreviewWindow *previewWindow() const override;
    void setPreviewWindow(PreviewWindow *window) override;
    const PreviewProviderList &previewProviders() const override { return *m_previewProviders; }

    void actNewWindowExecute();
    void actTileHorizExecute();
    void actTileVertExecute();
    void actCascadeExecute();
    void arrange();
    void UpdatePasteAction();
    void FormShow();
    // The settings save hook: records the explorer window layout.
    void PFormSettings1PreSave();

Q_SIGNALS:
    void explorerWindowsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &hint, const QString &icon,
                        const QKeySequence &shortcut = {});
    void buildActions();
    void buildToolbars();
    void buildMenus();
    void buildDriveBar();
    void connectCommands();
    ExplorerWindow *createExplorer();
    void childClosing(ExplorerWindow *child);
    void setViewStyle(int style);
    void checkViewStyle(int style);
    void onExplorerActivated(ExplorerWindow *window);
    void onExplorerFocusChanged(widgets::FocusArea area);
    void onExplorerItemSelected(const QString &path, bool isFolder);
    void onExplorerFolderChanged(const QString &path);
    void historyMoved();
    void showHistoryMenu(QMenu *menu, bool back);
    void expandDrive(bool expand);
    void saveSettings();
    void restorePlacement();
    void rebuildWindowMenu();
    void helpContents();

    QFont m_listingFont;
    QFont m_designFont;
    QColor m_listingColor;
    QActionGroup *m_viewGroup = nullptr;
    QList<QAction *> m_windowListActions;
    bool m_shownOnce = false;
    bool m_saved = false;
    bool m_destroying = false;
    QPointer<ExplorerWindow> m_active;
    QPointer<PreviewWindow> m_preview;
    const std::shared_ptr<const PreviewProviderList> m_previewProviders = appPreviewProviders();
    QPointer<HelpWindow> m_help;
    widgets::RunningJobs *m_runningJobs = nullptr;
    FileCommands *m_fileCommands = nullptr;
    ArrangeMode m_arrangeMode = ArrangeMode::None;
    struct ExplorerWatcher
    {
        QPointer<QObject> context;
        std::function<void(ExplorerWindow *)> fn;
    };
    QList<ExplorerWatcher> m_explorerWatchers;
};
