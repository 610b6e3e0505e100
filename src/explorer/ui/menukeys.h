#pragma once
// The keyboard's way to a popup menu: Shift+F10 or the Menu key, at the view's current item.
#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace explorer {

// True for Shift+F10, the Menu key, and the context menu event some platforms send for the
// Menu key (at the mouse pointer, so the view places the menu itself).
inline bool isKeyboardMenuEvent(const QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *ke = static_cast<const QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    return (ke->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
           (ke->key() == Qt::Key_Menu && mods == Qt::NoModifier);
}

// Where the keyboard's menu opens, in viewport coordinates: on the current item, brought into
// view; the viewport's corner when there is none.
inline QPoint menuPointOf(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return QPoint(4, 4);
    view->scrollTo(current);
    const QRect r = view->visualRect(current);
    return QPoint(r.left() + qMin(r.width(), r.height()) / 2 + 2, r.center().y());
}

} // namespace explorer
