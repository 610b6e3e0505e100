#pragma once
// An explorer window: location box, folder tree, file list and a four-panel status bar.
#include "explorer/engine/navigationhistory.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QSplitter;
class StatusPanels;
namespace explorer {
class FolderTreeView;
class FileListView;
}

class ExplorerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ExplorerWindow(QWidget *parent = nullptr);
    ~ExplorerWindow() override;

    explorer::FolderTreeView *Tree1 = nullptr;
    explorer::FileListView *List1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLabel *Label1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    StatusPanels *Status1 = nullptr;
    explorer::NavigationHistory lstHistory;
    QStringList ExcludeMasks;

    QMenu *mnuListView = nullptr;
    QAction *LargeIcons1 = nullptr, *SmallIcons1 = nullptr, *List2 = nullptr, *Details1 = nullptr;
    QAction *ByName1 = nullptr, *ByType1 = nullptr, *BySize1 = nullptr, *ByDate1 = nullptr, *ByExtension1 = nullptr;
    QAction *Refresh1 = nullptr, *Paste1 = nullptr, *Folder1 = nullptr, *Shortcut1 = nullptr;

    void FormActivate();
    void ResizeControls();
    void ApplyListingSettings();
    void UpdateCaption();
    void ShowDiskFreeSpace();
    // Takes new include specs and exclude text, refills the list and updates the caption.
    void ApplyFilters(const QString &includeText, const QString &excludeText);

    // Navigates the tree (and so the list) to a folder.
    void navigateTo(const QString &path);
    // Waits for nothing: true while the list is being filled.
    bool isFilling() const;

Q_SIGNALS:
    void listFillComplete();
    void closing(ExplorerWindow *child);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Tree1Change();
    void Tree1Enter();
    void List1Enter();
    void List1Exit();
    void Combo1Enter();
    void List1FillComplete();
    void List1SelectItem(int row, bool selected);
    void List1DeleteItem(int row);
    void ListColumnRightClick(int column);
    void mnuListViewPopup(const QPoint &globalPos);
    void flushSelectionText();
    void buildPopupMenu();
    void openFile(const QString &path);

    bool m_selectionTextPending = false;
    int m_previewRow = -1;
    quint64 m_totalsGeneration = 0;
};
