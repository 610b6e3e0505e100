#pragma once
// Drag and drop of files for an explorer window's list and tree, in the forms other
// applications exchange (file URIs): dragging selected items out, and dropping files onto a
// folder item, the list's background or a tree node.
#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <utility>

class QAbstractItemView;
class QDropEvent;
class ExplorerWindow;
class FileCommands;

class FileDragDrop : public QObject
{
    Q_OBJECT
public:
    FileDragDrop(ExplorerWindow *child, FileCommands *commands);

    // Ctrl copies, Shift moves, Ctrl+Shift links; without either, a move within one volume
    // and a copy across volumes. Limited to what the source allows.
    static Qt::DropAction chooseAction(const QStringList &sources, const QString &folder,
                                       Qt::KeyboardModifiers modifiers, Qt::DropActions possible);
    // The folder a drop at `pos` of `view`'s viewport goes into, or empty.
    QString dropFolder(QAbstractItemView *view, const QPoint &pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *viewOf(QObject *viewport) const;
    bool handleDrop(QAbstractItemView *view, QDropEvent *event, bool drop);
    void startDrag(QAbstractItemView *view);

    QList<std::pair<QObject *, QAbstractItemView *>> m_views; // viewport, its view
    ExplorerWindow *m_child;
    FileCommands *m_commands;
    QPoint m_pressPos;
    bool m_pressOnSelection = false;
};
