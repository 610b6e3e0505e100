#include "widgets/foldertreefocus.h"

#include <QEvent>
#include <QFileSystemModel>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

namespace widgets {

namespace {

// How long the folders above the node may take to fill in (a slow or network file system);
// any click, scroll or key in the tree ends it sooner.
constexpr int FollowMs = 30000;

class FolderFollower : public QObject
{
public:
    FolderFollower(QTreeView *tree, QFileSystemModel *model, const QModelIndex &target)
        : QObject(tree), m_tree(tree), m_target(target)
    {
        setObjectName(QStringLiteral("qvFolderFollower"));
        // One scroll per burst of changes, once the view has laid them out.
        const auto again = [this] {
            if (!m_queued) {
                m_queued = true;
                QTimer::singleShot(0, this, &FolderFollower::scroll);
            }
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, again);
        connect(model, &QAbstractItemModel::layoutChanged, this, again);
        connect(model, &QFileSystemModel::directoryLoaded, this, again);
        tree->viewport()->installEventFilter(this);
        tree->installEventFilter(this);
        tree->verticalScrollBar()->installEventFilter(this);
        QTimer::singleShot(FollowMs, this, &QObject::deleteLater);
    }

    void scroll()
    {
        m_queued = false;
        if (m_target.isValid() && m_tree->currentIndex() == m_target)
            m_tree->scrollTo(m_target);
        else
            deleteLater(); // the user or the program chose another node
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QTreeView *m_tree;
    QPersistentModelIndex m_target;
    bool m_queued = false;
};

} // namespace

bool showFolderInTree(QTreeView *tree, QFileSystemModel *model, const QString &folder, bool expand)
{
    for (QObject *old :
         tree->findChildren<QObject *>(QStringLiteral("qvFolderFollower"), Qt::FindDirectChildrenOnly))
        delete old;
    const QModelIndex index = model->index(folder);
    if (!index.isValid())
        return false;
    tree->setCurrentIndex(index);
    if (expand)
        tree->expand(index);
    tree->scrollTo(index);
    new FolderFollower(tree, model, index);
    return true;
}

} // namespace widgets
