/*
 * Shows FolderTreeModel as a header-less, single-selection tree whose top nodes are the mounted
 * volumes. setPath and selectNode expand the node's ancestors, make it current and scroll to it,
 * once now and once more on the next event round. refreshTree rebuilds the volume list if the
 * mount points changed, otherwise re-reads each volume node, and then reselects the previous
 * location. Right-clicks and the keyboard menu keys both emit menuRequested, and each change of
 * current node is stored in the model as its kept path.
 */
#include "explorer/ui/foldertreeview.h"

#include "core/fs/volumes.h"
#include "explorer/ui/menukeys.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QTimer>

namespace explorer {

static QList<FolderTreeModel::VolumeInfo> volumeInfos()
{
    QList<FolderTreeModel::VolumeInfo> list;
    for (const core::Volume &v : core::mountedVolumes())
        list << FolderTreeModel::VolumeInfo{v.mountPoint, v.caption, int(v.kind)};
    return list;
}

FolderTreeView::FolderTreeView(QWidget *parent) : QTreeView(parent)
{
    m_model = new FolderTreeModel(this);
    m_model->setVolumes(volumeInfos());
    setModel(m_model);
    setHeaderHidden(true);
    setIndentation(19);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Q_EMIT menuRequested(viewport()->mapToGlobal(pos)); });
    setDragDropMode(QAbstractItemView::DragDrop);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // The root is expanded so the volumes are visible right away.
    expand(m_model->rootIndex());
}

QString FolderTreeView::currentPath() const
{
    return m_model->pathOf(currentIndex());
}

QString FolderTreeView::currentLocation() const
{
    return m_model->locationOf(currentIndex());
}

bool FolderTreeView::showsTrash() const
{
    return m_model->isTrash(currentIndex());
}

QString FolderTreeView::selectedText() const
{
    return currentIndex().data().toString();
}

void FolderTreeView::setPath(const QString &path)
{
    // A hidden folder gone to by its path gets its node even while hidden folders are left out.
    m_model->setKeptPath(path);
    QModelIndex idx = m_model->indexOfPath(path);
    // A path the model cannot find selects the root node instead.
    if (!idx.isValid())
        idx = m_model->rootIndex();
    selectNode(idx);
}

void FolderTreeView::selectNode(const QModelIndex &index)
{
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        expand(p);
    setCurrentIndex(index);
    scrollTo(index);
    // Whoever shows this tree may still lay it out, show it or scroll it before the next
    // event round (a new window does all three): the folder is brought into view again then.
    const QPersistentModelIndex target(index);
    // The persistent index follows its row if the model changes before the timer fires; the check
    // skips the scroll if the index was removed or another node became current.
    QTimer::singleShot(0, this, [this, target] {
        if (target.isValid() && target == currentIndex())
            scrollTo(target);
    });
}

void FolderTreeView::showEvent(QShowEvent *event)
{
    QTreeView::showEvent(event);
    // Each time the tree is shown, the current node is brought into view.
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void FolderTreeView::expandAllBelow(const QModelIndex &index)
{
    // Children are fetched first because expandRecursively does not fetch more data on its own.
    m_model->fetchAll(index);
    expandRecursively(index);
}

void FolderTreeView::collapseAllBelow(const QModelIndex &index)
{
    // std::function lets the lambda call itself; only expanded children are visited, and each is
    // collapsed before its parent.
    std::function<void(const QModelIndex &)> collapseAll = [&](const QModelIndex &i) {
        for (int r = 0; r < m_model->rowCount(i); ++r) {
            const QModelIndex c = m_model->index(r, 0, i);
            if (isExpanded(c))
                collapseAll(c);
        }
        collapse(i);
    };
    collapseAll(index);
}

void FolderTreeView::refreshTree()
{
    // The location is read before the model changes, because the current index may not survive the
    // change.
    const QString path = currentLocation();
    // Volumes may have come or gone; then every expanded node is read again.
    QStringList mounts;
    for (int r = 0; r < m_model->volumeCount(); ++r)
        mounts << m_model->pathOf(m_model->index(r, 0, m_model->rootIndex()));
    const QList<FolderTreeModel::VolumeInfo> vols = volumeInfos();
    QStringList now;
    for (const auto &v : vols)
        now << v.mountPoint;
    // The mount point lists are compared in order, so a change in order also counts as a change
    // and rebuilds the volumes.
    if (now != mounts) {
        m_model->setVolumes(vols);
        expand(m_model->rootIndex());
    } else {
        for (int r = 0; r < m_model->volumeCount(); ++r)
            m_model->refreshNode(m_model->index(r, 0, m_model->rootIndex()));
    }
    const QModelIndex idx = m_model->indexOfPath(path);
    // Reselection is skipped when the node is still current. If the path has vanished, the root is
    // selected. An empty location with no node found leaves the tree as it is.
    if (idx.isValid() && idx != currentIndex())
        selectNode(idx);
    else if (!idx.isValid() && !path.isEmpty())
        selectNode(m_model->rootIndex());
}

bool FolderTreeView::event(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu && isKeyboardMenuEvent(event)) {
        Q_EMIT menuRequested(viewport()->mapToGlobal(menuPointOf(this)));
        return true;
    }
    return QTreeView::event(event);
}

void FolderTreeView::keyPressEvent(QKeyEvent *event)
{
    if (isKeyboardMenuEvent(event)) {
        Q_EMIT menuRequested(viewport()->mapToGlobal(menuPointOf(this)));
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FolderTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // Focus returning from a popup menu does not emit entered again.
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT entered();
}

void FolderTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // The new current folder becomes the kept path, so it keeps its node even while hidden folders
    // are left out.
    m_model->setKeptPath(m_model->pathOf(current));
    if (current != previous)
        Q_EMIT changed();
}

} // namespace explorer
