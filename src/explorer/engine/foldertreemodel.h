#pragma once
// The folder tree's model: a virtual "Computer" root (empty path) whose children are
// the volumes, root file system first, then the "Trash" (a virtual place, empty path too);
// below the volumes the folders, read on demand.
#include <QAbstractItemModel>
#include <QIcon>
#include <memory>
#include <vector>

namespace explorer {

class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1 };

    struct VolumeInfo
    {
        QString mountPoint;
        QString caption;
        int kind = 1; // 0 removable, 1 fixed, 2 CD-ROM, 3 network
    };

    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    void setVolumes(const QList<VolumeInfo> &volumes);
    static QString rootCaption() { return QStringLiteral("Computer"); }
    static QString trashCaption() { return QStringLiteral("Trash"); }
    // How the Trash node is named where a location is kept as text (the history, going to
    // it): no file path can read so.
    static QString trashLocation() { return QStringLiteral("trash:///"); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QModelIndex rootIndex() const { return index(0, 0); }
    QModelIndex trashIndex() const;
    bool isTrash(const QModelIndex &index) const;
    int volumeCount() const { return rowCount(rootIndex()) - 1; }
    QString pathOf(const QModelIndex &index) const;
    // pathOf, or trashLocation() for the Trash node.
    QString locationOf(const QModelIndex &index) const;
    // The node of a path (or of trashLocation()), reading folders on the way; invalid when a
    // part is missing.
    QModelIndex indexOfPath(const QString &path);
    // Reads the node's folders again, keeping nodes that still exist.
    void refreshNode(const QModelIndex &index);
    // Reads every folder below the node (Expand Drive / Expand Folder), staying on its volume.
    void fetchAll(const QModelIndex &index, int maxDepth = 64);

    // Names the tree never shows (exact, case-sensitive).
    static bool isHiddenNodeName(const QString &name);

    // Folders whose names begin with a dot: shown, or left out of every node read so far and
    // read later. Nothing is read again from the disk for a change.
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show);
    // The folder the tree shows: its hidden folders on the way stay in the tree when hidden
    // folders are left out, so going to a hidden folder by its path still finds a node.
    void setKeptPath(const QString &path) { m_keptPath = path; }

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(Node *node) const;
    void populate(Node *node);
    // Reads the node's folder names (the names the tree never shows left out, sorted).
    void readNames(Node *node);
    // The node's names that are shown now.
    QStringList shownNames(const Node *node) const;
    // Makes the node's children those of `names` (in order), keeping the nodes that stay.
    void syncChildren(Node *node, const QStringList &names);
    void applyShowHidden(Node *node);
    Node *m_top; // invisible holder of the "Computer" node
    bool m_showHidden = true;
    QString m_keptPath;
};

} // namespace explorer
