#pragma once
// The folder tree of an explorer window over FolderTreeModel.
#include "explorer/engine/foldertreemodel.h"

#include <QTreeView>

namespace explorer {

class FolderTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit FolderTreeView(QWidget *parent = nullptr);

    FolderTreeModel *folderModel() const { return m_model; }
    // The selected folder's path; empty for the "Computer" node.
    QString currentPath() const;
    // currentPath, or FolderTreeModel::trashLocation() while the Trash is chosen.
    QString currentLocation() const;
    bool showsTrash() const;
    QString selectedText() const;
    // Selects the node of `path`, expanding as needed; falls back to the root node
    // when the path cannot be found.
    void setPath(const QString &path);
    QModelIndex selectedNode() const { return currentIndex(); }
    void selectNode(const QModelIndex &index);
    void expandOneLevel(const QModelIndex &index) { expand(index); }
    void expandAllBelow(const QModelIndex &index);
    void collapseAllBelow(const QModelIndex &index);
    void refreshTree();

Q_SIGNALS:
    void changed();
    void entered();
    // A right-click, Shift+F10 or the Menu key asked for the popup menu of a folder.
    void menuRequested(const QPoint &globalPos);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    FolderTreeModel *m_model;
};

} // namespace explorer
