/*
 * Connects the details view, icon view and folder tree of one explorer window to file drag and
 * drop by filtering events on their viewports. A left press followed by a long enough move over a
 * selected item starts a drag of those paths. Drag enter, move and drop events are decoded into
 * paths and checked against the folder under the cursor. The folder then gets an action from the
 * modifier keys, or from whether source and target share a device. Only the final drop hands the
 * paths, folder and action to FileCommands::transfer.
 */
#include "fileops/ui/filecommands_dnd.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/utility.h"
#include "desktop/engine/fileclipboard.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "fileops/ui/filecommands_core.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>
#include <sys/stat.h>

namespace {

// Uses lstat, so a symbolic link counts by the device it sits on, not its target's. Returns false
// when the path cannot be read.
bool deviceOf(const QString &path, dev_t *dev)
{
    struct stat st;
    if (::lstat(core::encodePath(path).constData(), &st) != 0)
        return false;
    *dev = st.st_dev;
    return true;
}

} // namespace

// Parented to the explorer window, so the filter lives as long as its views. Events are filtered
// on each viewport because drag and mouse events reach the viewport, not the view. m_views keeps
// the pairing so eventFilter can find the view again.
FileDragDrop::FileDragDrop(ExplorerWindow *child, FileCommands *commands)
    : QObject(child), m_child(child), m_commands(commands)
{
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(child->list()->detailsView()),
                                 static_cast<QAbstractItemView *>(child->list()->iconView()),
                                 static_cast<QAbstractItemView *>(child->tree())}) {
        v->setAcceptDrops(true);
        v->viewport()->setAcceptDrops(true);
        v->viewport()->installEventFilter(this);
        m_views.append({v->viewport(), v});
    }
}

// When the wanted action is not among `possible`, the first allowed of copy, move, link wins. For
// example, Ctrl+Shift with only copy and move allowed gives a copy.
Qt::DropAction FileDragDrop::chooseAction(const QStringList &sources, const QString &folder,
                                          Qt::KeyboardModifiers modifiers, Qt::DropActions possible)
{
    const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
    Qt::DropAction wanted;
    if (ctrl && shift)
        wanted = Qt::LinkAction;
    else if (ctrl)
        wanted = Qt::CopyAction;
    else if (shift)
        wanted = Qt::MoveAction;
    else {
        // One source that cannot be read, or that lies on another device than the target, turns
        // the default into a copy. With no sources, only the target's readability decides.
        dev_t target = 0, source = 0;
        bool same = deviceOf(folder, &target);
        for (const QString &s : sources)
            same = same && deviceOf(s, &source) && source == target;
        wanted = same ? Qt::MoveAction : Qt::CopyAction;
    }
    if (possible & wanted)
        return wanted;
    for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
        if (possible & a)
            return a;
    return Qt::IgnoreAction;
}

QAbstractItemView *FileDragDrop::viewOf(QObject *viewport) const
{
    // Compared by address only: the views may be half destroyed when their last events come.
    for (const auto &[port, view] : m_views)
        if (port == viewport)
            return view;
    // Events from any other object are passed through untouched by eventFilter.
    return nullptr;
}

// In the tree, a drop off every node has no folder. In the list, a directory row takes the drop; a
// file row and the background both mean the folder the list shows.
QString FileDragDrop::dropFolder(QAbstractItemView *view, const QPoint &pos) const
{
    const QModelIndex index = view->indexAt(pos);
    if (view == m_child->tree())
        return index.isValid() ? m_child->tree()->folderModel()->pathOf(index) : QString();
    explorer::FileListModel *model = m_child->list()->model();
    if (index.isValid() && model->entry(index.row()).isDir)
        return model->fullPath(index.row());
    return m_child->list()->folder();
}

// Always returns true, so the view's own drag handling never sees these events. `drop` is false
// for enter and move, which only accept or refuse to set the cursor.
bool FileDragDrop::handleDrop(QAbstractItemView *view, QDropEvent *event, bool drop)
{
    const desktop::FileClipboardContent content = desktop::decodeFileClipboard(event->mimeData());
    // No decoded paths means no folder, which refuses the drop. For example, moving /a/b.txt onto
    // /a is refused below, while copying it there is allowed.
    const QString folder =
        content.paths.isEmpty() ? QString() : dropFolder(view, event->position().toPoint());
    // Nothing goes into itself, or back into the folder it came from by a move.
    bool usable = !folder.isEmpty();
    for (const QString &p : content.paths)
        usable = usable && p != folder;
    const Qt::DropAction action =
        usable ? chooseAction(content.paths, folder, event->modifiers(), event->possibleActions())
               : Qt::IgnoreAction;
    if (action == Qt::MoveAction)
        for (const QString &p : content.paths)
            usable = usable && core::folderOf(QDir::cleanPath(p)) != QDir::cleanPath(folder);
    if (!usable || action == Qt::IgnoreAction) {
        event->ignore();
        return true;
    }
    event->setDropAction(action);
    event->accept();
    if (drop)
        m_commands->transfer(content.paths, folder, action);
    return true;
}

// The tree drags only its current folder, the list its whole selection. exec blocks until the drop
// ends and offers all three actions with move as the default.
void FileDragDrop::startDrag(QAbstractItemView *view)
{
    QStringList paths;
    if (view == m_child->tree()) {
        const QString p = m_child->tree()->currentPath();
        if (!p.isEmpty())
            paths << p;
    } else {
        paths = m_child->list()->selectedPaths();
    }
    if (paths.isEmpty())
        return;
    auto *drag = new QDrag(view);
    // Encoded the way decodeFileClipboard in handleDrop reads it back, so drags between these
    // windows work too.
    drag->setMimeData(desktop::encodeFileClipboard(paths, false));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

bool FileDragDrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    // The cheap type test above runs first, so only the relevant events pay for the view lookup.
    QAbstractItemView *view = viewOf(watched);
    if (!view)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return handleDrop(view, static_cast<QDropEvent *>(event), false);
    case QEvent::Drop:
        return handleDrop(view, static_cast<QDropEvent *>(event), true);
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The press is passed on (false) so the view still selects; only its position and button
        // are kept for the drag test.
        m_pressPos = me->position().toPoint();
        m_pressOnSelection = me->button() == Qt::LeftButton;
        return false;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!(me->buttons() & Qt::LeftButton) || !m_pressOnSelection)
            return false;
        if ((me->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Only a press on an item that is (by now) selected drags; elsewhere it selects a range.
        const QModelIndex index = view->indexAt(m_pressPos);
        if (!index.isValid() || (view != m_child->tree() && !view->selectionModel()->isSelected(index)))
            return false;
        // Cleared before the drag so the moves during the blocking exec cannot start a second one.
        // Returning true keeps the view from treating the move as a range selection.
        m_pressOnSelection = false;
        startDrag(view);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressOnSelection = false;
        return false;
    default:
        return false;
    }
}
