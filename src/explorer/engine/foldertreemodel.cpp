/*
 * Builds a lazily read folder tree for a Qt view: a hidden holder node owns the "Computer" node,
 * whose children are the volumes and then the Trash, and folders below a volume are read only when
 * the view calls fetchMore or a caller walks a path. Each Node keeps every sorted subfolder name
 * it last read in `names`, apart from the `children` it shows, so shownNames can drop or restore
 * dot folders without a disk read. syncChildren then brings `children` in line with that filtered
 * list, emitting one remove or insert signal per run of neighbouring rows. indexOfPath,
 * refreshNode and fetchAll all go through populate and syncChildren, so the view always sees
 * matching row signals. Nodes own their children through unique_ptr, and the holder is deleted in
 * the destructor.
 */
#include "explorer/engine/foldertreemodel.h"

#include "core/fs/folderlister.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "explorer/engine/listfilter.h"

#include <QCollator>
#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>

namespace explorer {

// One tree item; every model index stores a pointer to its Node, and the node is owned by its
// parent's `children` vector.
struct FolderTreeModel::Node
{
    QString name;
    QString path; // empty for the "Computer" node
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    QStringList names; // the folders read last (sorted), hidden ones too: children shows some
    bool fetched = false;
    bool isVolume = false;
    bool isTrash = false;
    int volumeKind = 1;
    // Linear search among the siblings, so its cost grows with their count; gives 0 for the holder
    // and for a node its parent does not list.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return 0;
    }
};

// Computer and Trash have empty paths and are marked fetched, so no listing is ever tried for
// them; the Trash starts as Computer's only child and so stays last once volumes are put in front
// of it.
FolderTreeModel::FolderTreeModel(QObject *parent) : QAbstractItemModel(parent), m_top(new Node)
{
    auto computer = std::make_unique<Node>();
    computer->name = rootCaption();
    computer->parent = m_top;
    computer->fetched = true;
    auto trash = std::make_unique<Node>();
    trash->name = trashCaption();
    trash->parent = computer.get();
    trash->fetched = true;
    trash->isTrash = true;
    computer->children.push_back(std::move(trash));
    m_top->children.push_back(std::move(computer));
    m_top->fetched = true;
}

FolderTreeModel::~FolderTreeModel()
{
    delete m_top;
}

bool FolderTreeModel::isHiddenNodeName(const QString &name)
{
    return name == QLatin1String("PerfectFit Document Management");
}

void FolderTreeModel::setVolumes(const QList<VolumeInfo> &volumes)
{
    // The volumes go and come; the Trash stays, after them.
    Node *computer = m_top->children.front().get();
    const QModelIndex ci = rootIndex();
    // Children other than the Trash: with 3 volumes and the Trash, old is 3, rows 0..2 go and the
    // Trash moves to row 0 until the new volumes are inserted before it.
    const int old = int(computer->children.size()) - 1;
    if (old > 0) {
        beginRemoveRows(ci, 0, old - 1);
        computer->children.erase(computer->children.begin(), computer->children.begin() + old);
        endRemoveRows();
    }
    if (volumes.isEmpty())
        return;
    std::vector<std::unique_ptr<Node>> added;
    for (const VolumeInfo &v : volumes) {
        auto n = std::make_unique<Node>();
        n->name = v.caption;
        n->path = v.mountPoint;
        n->parent = computer;
        n->isVolume = true;
        n->volumeKind = v.kind;
        added.push_back(std::move(n));
    }
    beginInsertRows(ci, 0, int(volumes.size()) - 1);
    computer->children.insert(computer->children.begin(), std::make_move_iterator(added.begin()),
                              std::make_move_iterator(added.end()));
    endInsertRows();
}

// An invalid index stands for the holder, so Computer becomes the view's single top-level row.
FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top;
}

QModelIndex FolderTreeModel::indexOfNode(Node *node) const
{
    if (!node || node == m_top)
        return {};
    return createIndex(node->row(), 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *p = nodeOf(parent);
    if (column != 0 || row < 0 || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

// Computer's parent is the holder, which indexOfNode turns into an invalid index, as a top-level
// row needs.
QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    Node *n = nodeOf(child);
    return indexOfNode(n->parent);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    Node *n = nodeOf(parent);
    if (n->fetched)
        return !n->children.empty();
    return true; // unknown until read; the expander goes away when it has none
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    return !nodeOf(parent)->fetched;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *n = nodeOf(parent);
    if (n->fetched)
        return;
    populate(n);
}

// Numeric, case-insensitive collation, with a plain QString comparison for names it ties, so "a2"
// comes before "a10" and "Foo" and "foo" still get a fixed order.
static void sortNames(QStringList &names)
{
    QCollator c;
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const int r = c.compare(a, b);
        return r != 0 ? r < 0 : a < b;
    });
}

// Avoids a double slash under the root: "/" and "usr" give "/usr", "/home" and "x" give "/home/x".
static QString childPath(const QString &parent, const QString &name)
{
    return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

void FolderTreeModel::readNames(Node *n)
{
    QStringList names = core::listSubfolders(n->path);
    names.removeIf(isHiddenNodeName);
    sortNames(names);
    n->names = std::move(names);
}

// With the kept path "/home/u/.config/app", ".config" under "/home/u" stays while ".cache" goes;
// the check for '/' after the prefix keeps ".conf" from matching ".config".
QStringList FolderTreeModel::shownNames(const Node *n) const
{
    if (m_showHidden)
        return n->names;
    QStringList shown;
    shown.reserve(n->names.size());
    for (const QString &name : n->names) {
        if (ListFilter::isDotName(name)) {
            // A hidden folder on the way to the folder shown stays.
            const QString p = childPath(n->path, name);
            if (!(m_keptPath == p || (m_keptPath.startsWith(p) && m_keptPath.size() > p.size() &&
                                      m_keptPath[p.size()] == QLatin1Char('/'))))
                continue;
        }
        shown << name;
    }
    return shown;
}

void FolderTreeModel::populate(Node *n)
{
    // Set before reading, so canFetchMore is false from here on even when the folder has no
    // subfolders or could not be listed.
    n->fetched = true;
    readNames(n);
    const QStringList names = shownNames(n);
    const QModelIndex pi = indexOfNode(n);
    if (names.isEmpty()) {
        // The expander shown so far goes away.
        Q_EMIT dataChanged(pi, pi);
        return;
    }
    beginInsertRows(pi, 0, int(names.size()) - 1);
    for (const QString &name : names) {
        auto c = std::make_unique<Node>();
        c->name = name;
        c->path = childPath(n->path, name);
        c->parent = n;
        n->children.push_back(std::move(c));
    }
    endInsertRows();
}

// Both passes rely on the surviving children already being in the same relative order as `names`.
// With children [a,b,c,d] and names [a,c,e], the first pass removes d (row 3), then b (row 1), and
// the second pass matches a and c and then inserts e at row 2.
void FolderTreeModel::syncChildren(Node *n, const QStringList &names)
{
    const QModelIndex pi = indexOfNode(n);
    auto &children = n->children;
    const QSet<QString> wanted(names.cbegin(), names.cend());
    // Nodes no longer shown go, neighbours together, from the end so rows stay valid.
    for (int i = int(children.size()) - 1; i >= 0;) {
        if (wanted.contains(children[size_t(i)]->name)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(children[size_t(first - 1)]->name))
            --first;
        beginRemoveRows(pi, first, i);
        children.erase(children.begin() + first, children.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // The nodes left are in the names' order: new ones go in between, neighbours together.
    size_t at = 0;
    for (qsizetype i = 0; i < names.size();) {
        if (at < children.size() && children[at]->name == names[i]) {
            ++at;
            ++i;
            continue;
        }
        qsizetype end = i;
        // The run of new names ends at the first name that matches the child now at `at`, or at
        // the end of `names`.
        while (end < names.size() && !(at < children.size() && children[at]->name == names[end]))
            ++end;
        std::vector<std::unique_ptr<Node>> added;
        added.reserve(size_t(end - i));
        for (qsizetype k = i; k < end; ++k) {
            auto c = std::make_unique<Node>();
            c->name = names[k];
            c->path = childPath(n->path, names[k]);
            c->parent = n;
            added.push_back(std::move(c));
        }
        beginInsertRows(pi, int(at), int(at + added.size()) - 1);
        children.insert(children.begin() + qsizetype(at), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
        endInsertRows();
        at += added.size();
        i = end;
    }
}

// Skips the virtual nodes and nodes never read; it recurses only into children that were read, so
// unread subtrees stay unread and removed children are already gone.
void FolderTreeModel::refreshNode(const QModelIndex &index)
{
    Node *n = nodeOf(index);
    if (!n || n == m_top || n->path.isEmpty() || !n->fetched)
        return;
    readNames(n);
    syncChildren(n, shownNames(n));
    for (auto &c : n->children)
        if (c->fetched)
            refreshNode(indexOfNode(c.get()));
}

// Works only from the names stored in each read node; nothing is listed again.
void FolderTreeModel::setShowHidden(bool show)
{
    if (show == m_showHidden)
        return;
    m_showHidden = show;
    applyShowHidden(m_top);
}

// Walks the whole loaded tree; unread nodes have no children, so the walk stops there.
void FolderTreeModel::applyShowHidden(Node *n)
{
    if (n->fetched && !n->path.isEmpty())
        syncChildren(n, shownNames(n));
    for (auto &c : n->children)
        applyShowHidden(c.get());
}

// Iterative depth-first walk, with the start node at depth 0: maxDepth 1 reads only the node
// itself and 2 also reads its children. The start node's st_dev marks the volume; a failed stat of
// the start reads nothing.
void FolderTreeModel::fetchAll(const QModelIndex &index, int maxDepth)
{
    Node *n = nodeOf(index);
    if (!n || n->path.isEmpty() || maxDepth <= 0)
        return;
    struct stat st;
    if (::stat(core::encodePath(n->path).constData(), &st) != 0)
        return;
    const dev_t dev = st.st_dev;
    std::vector<std::pair<Node *, int>> stack{{n, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->fetched)
            populate(node);
        if (depth + 1 >= maxDepth)
            continue;
        for (auto &c : node->children) {
            struct stat cst;
            // Stay on the volume: mounted volumes below are shown under their own node.
            if (::lstat(core::encodePath(c->path).constData(), &cst) != 0 || cst.st_dev != dev ||
                !S_ISDIR(cst.st_mode))
                continue;
            stack.push_back({c.get(), depth + 1});
        }
    }
}

QString FolderTreeModel::pathOf(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->path : QString();
}

// Relies on the Trash being Computer's last child, which setVolumes keeps.
QModelIndex FolderTreeModel::trashIndex() const
{
    return indexOfNode(m_top->children.front()->children.back().get());
}

bool FolderTreeModel::isTrash(const QModelIndex &index) const
{
    return index.isValid() && nodeOf(index)->isTrash;
}

QString FolderTreeModel::locationOf(const QModelIndex &index) const
{
    return isTrash(index) ? trashLocation() : pathOf(index);
}

QModelIndex FolderTreeModel::indexOfPath(const QString &path)
{
    if (path == trashLocation())
        return trashIndex();
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return {};
    QString clean = QDir::cleanPath(path);
    Node *computer = m_top->children.front().get();
    // The volume with the longest mount point that holds the path.
    Node *best = nullptr;
    for (auto &v : computer->children) {
        if (!v->isVolume)
            continue;
        const QString &mp = v->path;
        const bool inside =
            clean == mp || mp == QLatin1String("/") ||
            (clean.startsWith(mp) && clean.size() > mp.size() && clean[mp.size()] == QLatin1Char('/'));
        if (inside && (!best || mp.size() > best->path.size()))
            best = v.get();
    }
    if (!best)
        return {};
    Node *node = best;
    QString rest = clean.mid(best->path.size());
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!node->fetched)
            populate(node);
        Node *next = nullptr;
        for (auto &c : node->children)
            if (c->name == part) {
                next = c.get();
                break;
            }
        if (!next) {
            // A folder the listing did not show (hidden by name, or created just now).
            const QString p = childPath(node->path, part);
            if (!core::pathInfo(p).isDir || isHiddenNodeName(part))
                return {};
            // Reads the node again, and its read descendants, so a folder created since the last
            // read gets a node.
            refreshNode(indexOfNode(node));
            for (auto &c : node->children)
                if (c->name == part)
                    next = c.get();
            if (!next)
                return {};
        }
        node = next;
    }
    return indexOfNode(node);
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    Node *n = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return core::displayName(n->name);
    case Qt::ToolTipRole:
        // The virtual nodes show their caption; other nodes show their path.
        return n->path.isEmpty() ? n->name : core::displayName(n->path);
    case Qt::DecorationRole: {
        if (n->isTrash)
            return QIcon::fromTheme(QStringLiteral("user-trash"));
        if (n->path.isEmpty())
            return QIcon::fromTheme(QStringLiteral("computer"));
        if (n->isVolume) {
            static const char *names[] = {"drive-removable-media", "drive-harddisk", "media-optical",
                                          "folder-remote"};
            // kind is clamped to 0..3 in the order VolumeInfo documents, so an out-of-range kind
            // such as 7 gets the network icon.
            return QIcon::fromTheme(QLatin1String(names[qBound(0, n->volumeKind, 3)]));
        }
        return QIcon::fromTheme(QStringLiteral("folder"));
    }
    case PathRole:
        return n->path;
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Computer and Trash (empty paths) get only these flags; volumes accept drops but cannot be
    // renamed or dragged, and folders get all of them.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Node *n = nodeOf(index);
    if (!n->path.isEmpty() && !n->isVolume)
        f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    if (!n->path.isEmpty())
        f |= Qt::ItemIsDropEnabled;
    return f;
}

} // namespace explorer
