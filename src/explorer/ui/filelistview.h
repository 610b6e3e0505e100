#pragma once
// The file list of an explorer window: one model shown in one of four view styles
// (large icons, small icons, list, details) with one shared selection.
#include "explorer/engine/filelistmodel.h"
#include "explorer/engine/trashlistmodel.h"

#include <QWidget>

class QListView;
class QTreeView;
class QStackedLayout;
class QItemSelectionModel;
class QHeaderView;
class QAbstractItemView;

namespace explorer {

class FileListView : public QWidget
{
    Q_OBJECT
public:
    enum ViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };

    explicit FileListView(QWidget *parent = nullptr);

    FileListModel *model() const { return m_model; }
    // The Trash: a page of its own (a details view over the trash's model) shown instead of
    // the folder's items while the Trash is chosen.
    TrashListModel *trashModel() const { return m_trashModel; }
    QTreeView *trashView() const { return m_trash; }
    bool showsTrash() const { return m_showsTrash; }
    void setShowsTrash(bool on);
    // The trash items selected (in row order).
    QList<int> selectedTrashRows() const;
    QItemSelectionModel *selectionModel() const { return m_selection; }
    QAbstractItemView *currentView() const;
    QTreeView *detailsView() const { return m_details; }
    QListView *iconView() const { return m_icons; }
    QHeaderView *header() const;

    int viewStyle() const { return m_style; }
    void setViewStyle(int style);

    QString folder() const { return m_model->folder(); }
    void setFolder(const QString &folder) { m_model->setFolder(folder); }

    QString fileFilter() const { return m_fileFilter; }
    // Takes new include specs; the list refills when they differ from the current ones.
    void setFileFilter(const QString &filter);
    bool hideFolders() const { return m_hideFolders; }
    void setHideFolders(bool hide);
    // Hidden (dot) items: shown or left out at once, by merging, so the selection and the
    // current item of the items still listed stay.
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show);
    void setExcludeMasks(const QStringList &masks);
    QStringList excludeMasks() const { return m_excludeMasks; }
    bool gridLines() const { return m_gridLines; }
    void setGridLines(bool on);

    int sortMode() const { return m_model->sortMode(); }
    void setSortMode(int mode);

    void refill();
    void refresh() { m_model->refresh(); }

    int count() const { return m_model->rowCount(); }
    int selectedCount() const;
    bool isSelected(int row) const;
    void setSelected(int row, bool selected);
    // Makes these rows the whole selection in one change (a few ranges, not one per row).
    void selectOnly(QList<int> rows);
    QList<int> selectedRows() const; // ascending
    QStringList selectedPaths() const;
    int firstSelectedRow() const;
    void selectAll();
    void deselectAll();
    void invertSelection();
    void setListFont(const QFont &font);

Q_SIGNALS:
    void fillComplete();
    void selectItem(int row, bool selected);
    void deleteItem(int row);
    void columnRightClicked(int column);
    void entered();
    void exited();
    void folderOpened(const QString &path);
    void fileOpened(const QString &path);
    void backgroundMenuRequested(const QPoint &globalPos);
    void itemsMenuRequested(const QPoint &globalPos);
    void trashMenuRequested(const QPoint &globalPos);
    void trashSelectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    void activate(const QModelIndex &index);
    void updateSortIndicator();
    void showMenu(QAbstractItemView *view, const QPoint &pos);
    // Shift+F10 or the Menu key: the menu opens at the current item.
    void showMenuAtCurrent(QAbstractItemView *view);
    static bool removesPicked(const QItemSelectionModel *selection, int first, int last);
    static void pickReplacement(QItemSelectionModel *selection, QAbstractItemView *view, int first);

    FileListModel *m_model;
    QItemSelectionModel *m_selection;
    QListView *m_icons;
    QTreeView *m_details;
    TrashListModel *m_trashModel;
    QItemSelectionModel *m_trashSelection;
    QTreeView *m_trash;
    bool m_showsTrash = false;
    QStackedLayout *m_stack;
    int m_style = Details;
    QString m_fileFilter;
    QStringList m_excludeMasks;
    bool m_hideFolders = false;
    bool m_showHidden = true;
    bool m_gridLines = false;
    bool m_hasFocus = false;
    // Rows about to go held the current item or a selected one.
    bool m_removingPicked = false;
    bool m_removingPickedTrash = false;
};

} // namespace explorer
