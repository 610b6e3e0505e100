#pragma once
// An explorer window: location box, folder tree, file list and a four-panel status bar. It
// knows nothing of the window that hosts it: it takes its settings as values and reports what
// happens in it through signals.
#include "desktop/engine/trashplace.h"
#include "explorer/engine/navigationhistory.h"
#include "widgets/commandhost.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class StatusPanels;
namespace widgets {
class PaneSplitter;
}
namespace explorer {
class FolderTreeView;
class FileListView;
} // namespace explorer

// The listing options every explorer window follows.
struct ExplorerSettings
{
    bool hideFolders = false;
    bool gridLines = false;
    bool showHidden = true; // hidden (dot) files and folders in the list and the tree
    QFont font;
    QColor color; // of the listing font; invalid: the palette's text colour
};

namespace core {
class JobRunner;
}

class ExplorerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ExplorerWindow(const ExplorerSettings &settings = {}, QWidget *parent = nullptr);
    ~ExplorerWindow() override;

    explorer::FolderTreeView *tree() const { return m_tree; }
    explorer::FileListView *list() const { return m_list; }
    QComboBox *location() const { return m_location; }
    StatusPanels *statusPanels() const { return m_status; }
    explorer::NavigationHistory &history() { return m_history; }
    const explorer::NavigationHistory &history() const { return m_history; }
    QStringList excludeMasks() const { return m_excludeMasks; }

    // The list's popup menu; Paste and New > Folder, Shortcut stay off until the file commands
    // take them.
    QMenu *listMenu() const { return m_listMenu; }
    QAction *pasteAction() const { return m_paste; }
    QAction *newFolderAction() const { return m_newFolder; }
    QAction *newShortcutAction() const { return m_newShortcut; }

    // The window became the active one: caption, history recording from now on; emits activated.
    void activate();
    void applySettings(const ExplorerSettings &settings);
    void updateCaption();
    void showDiskFreeSpace();
    // How often the free space was read (each read parses the mount table); for tests.
    int freeSpaceReads() const { return m_freeSpaceReads; }
    void clearSelectionText();
    // Hands over the item the list has current and selected (else its first selected one) with
    // the selection's status text, as a click does, so that a preview opened after the click
    // shows it at once.
    void requestPreviewOfCurrent();
    // Calls `then` with the rows of these names once the list shows them all (a new or renamed
    // item comes with the folder's next update), or with those it shows after five seconds;
    // not at all when it shows none of them.
    void whenListed(const QStringList &names, std::function<void(const QList<int> &rows)> then);
    // Selects the items of these names alone once listed, the first one current and in view. A
    // renamed item moves in the order: the selection goes with it, not to the item that took its
    // old row (which Delete would hit next).
    void selectWhenListed(const QStringList &names);
    // Takes new include specs and exclude text, refills the list and updates the caption.
    void applyFilters(const QString &includeText, const QString &excludeText);

    // Navigates the tree (and so the list) to a folder.
    void navigateTo(const QString &path);
    // Goes to a folder as a user typed it ("~", "$VAR", relative to this window's folder; see
    // resolveTypedFolder). What names no folder gets "This folder does not exist" and the
    // window stays where it was. The location box and Go To Folder both go this way.
    bool goToTypedFolder(const QString &typed);
    QString folder() const;
    // folder(), or FolderTreeModel::trashLocation() while the Trash is shown.
    QString currentLocation() const;
    QStringList selectedPaths() const;
    widgets::FocusArea focusArea() const;
    // True while the list is being filled.
    bool isFilling() const;
    // The Trash is shown (the tree's "Trash" node).
    bool showsTrash() const;
    // What is shown may only be looked at: the Trash, or a folder inside a trash (a trashed
    // folder opened from the Trash). Nothing is pasted, renamed, deleted or made there.
    bool isReadOnlyPlace() const { return m_readOnly; }
    // The trash items selected in the Trash (in row order); none elsewhere.
    QList<desktop::TrashItem> selectedTrashItems() const;
    // The bytes of the files selected in this window's list, as last reported.
    qint64 selectedBytes() const { return m_selectedBytes; }

    int viewStyle() const;
    void setViewStyle(int style);
    void setSortMode(int mode);
    void refresh();
    // History moves; each ends with historyChanged.
    void goBack();
    void goForward();
    void goToHistoryEntry(int index);
    void goUp();
    // Expands (or collapses) every folder of the current folder's volume.
    void expandDrive(bool expand);

Q_SIGNALS:
    void activated(ExplorerWindow *window);
    void focusChanged(widgets::FocusArea area);
    // An item became selected (the commands that depend on its kind follow it).
    void itemSelected(const QString &path, bool isFolder);
    // Once per burst of selection changes: the list's selected count and this window's byte total.
    void selectionChanged(int count, qint64 bytes);
    void previewRequested(const QString &path, bool isFolder, qint64 size);
    void previewCleared();
    // An item is about to leave the list.
    void itemRemoved();
    void historyChanged();
    void viewStyleChanged(int style);
    void folderChanged(const QString &path);
    void listFillComplete();
    // The Trash was shown or left, listed anew, or its selection changed; or a folder inside a
    // trash was entered or left.
    void trashStateChanged();
    // The tree's popup menu was asked for at a folder (its current one, for the keyboard).
    void treeMenuRequested(const QPoint &globalPos);
    void closing(ExplorerWindow *window);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTreeChanged();
    void onTreeEntered();
    void onListEntered();
    void onListExited();
    void onListReset();
    void showLocation();
    void layoutColumns(int viewWidth);
    void layoutStatusPanels();
    void onLocationEntered();
    void onListFillComplete();
    void onListItemSelected(int row, bool selected);
    void onListItemDeleted(int row);
    void onListColumnRightClicked(int column);
    void showListMenu(const QPoint &globalPos);
    void flushSelectionText();
    void buildListMenu();
    void resizeControls();
    void openFile(const QString &path);
    void showTrashStatus();
    void showTrashSelection();

    explorer::FolderTreeView *m_tree = nullptr;
    explorer::FileListView *m_list = nullptr;
    QComboBox *m_location = nullptr;
    QLabel *m_locationLabel = nullptr;
    widgets::PaneSplitter *m_splitter = nullptr;
    StatusPanels *m_status = nullptr;
    explorer::NavigationHistory m_history;
    QStringList m_excludeMasks;

    QMenu *m_listMenu = nullptr;
    QAction *m_largeIcons = nullptr, *m_smallIcons = nullptr, *m_listStyle = nullptr, *m_details = nullptr;
    QAction *m_byName = nullptr, *m_byType = nullptr, *m_bySize = nullptr, *m_byDate = nullptr,
            *m_byExtension = nullptr;
    QAction *m_refresh = nullptr, *m_paste = nullptr, *m_newFolder = nullptr, *m_newShortcut = nullptr;

    qint64 m_selectedBytes = 0;
    bool m_readOnly = false;
    bool m_selectionTextPending = false;
    bool m_freeSpacePending = false;
    int m_freeSpaceReads = 0;
    int m_previewRow = -1;
    // The status bar's listing total while it is read (cancelled by the next listing and with
    // the window).
    std::unique_ptr<core::JobRunner> m_totalRunner;
};
