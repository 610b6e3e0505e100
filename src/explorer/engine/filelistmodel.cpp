#include "explorer/engine/filelistmodel.h"

#include "core/fs/folderlister.h"
#include "core/fs/folderwatcher.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "explorer/engine/filetypes.h"
#include "explorer/engine/listsort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <sys/stat.h>

namespace explorer {

struct FileListModel::Listing
{
    std::vector<core::FileEntry> entries;
    NameKeys keys; // row for row; empty for a listing to merge
    qint64 regularBytes = 0;
    std::vector<bool> dirs; // which rows are folders
    int error = 0;
};

// The type index of an item shared with a sort's worker thread, which reads it while the
// UI thread may store a type it has just found.
static qint16 loadType(const core::FileEntry &e)
{
    return std::atomic_ref<qint16>(e.typeIndex).load(std::memory_order_relaxed);
}

static void storeType(const core::FileEntry &e, qint16 type)
{
    std::atomic_ref<qint16>(e.typeIndex).store(type, std::memory_order_relaxed);
}

// Moves entries[order[i]] to row i; rows left out of `order` are dropped. A full order is
// applied in place, along its cycles: no second array, whose fresh pages cost more than
// the moves on a large list.
static void permute(std::vector<core::FileEntry> &entries, const std::vector<int> &order)
{
    if (order.size() != entries.size()) {
        std::vector<core::FileEntry> kept;
        kept.reserve(order.size());
        for (int i : order)
            kept.push_back(std::move(entries[size_t(i)]));
        entries.swap(kept);
        return;
    }
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        core::FileEntry first = std::move(entries[start]);
        size_t at = start;
        for (;;) {
            placed[at] = true;
            const size_t from = size_t(order[at]);
            if (from == start) {
                entries[at] = std::move(first);
                break;
            }
            entries[at] = std::move(entries[from]);
            at = from;
        }
    }
}

// A large folder's arrays (megabytes at 100,000 rows) are built and dropped on worker
// threads. glibc raises its mapping threshold each time such an array is freed, and then
// serves them from per-thread heaps whose free ends malloc_trim does not give back: 10 MB
// more or less after a few sorts, by chance. A fixed threshold keeps arrays of a megabyte
// and more mapped, so that they go back to the system as soon as they are freed.
static void keepLargeArraysMapped()
{
    static const bool set = ::mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
    Q_UNUSED(set);
}

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent)
{
    keepLargeArraysMapped();
    m_watcher = new core::FolderWatcher(this);
    connect(m_watcher, &core::FolderWatcher::changed, this, [this] {
        if (m_folder.isEmpty())
            return;
        if (!core::pathInfo(m_folder).isDir) {
            Q_EMIT folderVanished(m_folder);
            return;
        }
        refresh();
    });
}

FileListModel::~FileListModel() = default;

QModelIndex FileListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || size_t(row) >= m_rows->entries.size() ||
        column >= ColumnCount)
        return {};
    return createIndex(row, column);
}

qint64 FileListModel::regularFileBytes() const
{
    if (m_regularBytesRevision != m_revision) {
        qint64 bytes = 0;
        for (const core::FileEntry &e : m_rows->entries)
            if (S_ISREG(e.mode))
                bytes += e.size;
        m_regularBytes = bytes;
        m_regularBytesRevision = m_revision;
    }
    return m_regularBytes;
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows->entries.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileListModel::fullPath(int row) const
{
    if (row < 0 || size_t(row) >= m_rows->entries.size())
        return {};
    return m_folder.endsWith(QLatin1Char('/'))
               ? m_folder + m_rows->entries[size_t(row)].name
               : m_folder + QLatin1Char('/') + m_rows->entries[size_t(row)].name;
}

int FileListModel::rowOfName(const QString &name) const
{
    for (size_t i = 0; i < m_rows->entries.size(); ++i)
        if (m_rows->entries[i].name == name)
            return int(i);
    return -1;
}

QList<int> FileListModel::rowsOfNames(const QStringList &names) const
{
    QHash<QString, int> wanted;
    wanted.reserve(names.size());
    for (const QString &n : names)
        wanted.insert(n, -1);
    for (size_t i = 0; i < m_rows->entries.size(); ++i) {
        const auto it = wanted.find(m_rows->entries[i].name);
        if (it != wanted.end() && *it < 0)
            *it = int(i);
    }
    QList<int> rows;
    rows.reserve(names.size());
    for (const QString &n : names)
        rows << wanted.value(n, -1);
    return rows;
}

QString FileListModel::sizeText(const core::FileEntry &e) const
{
    if (e.isDir)
        return {};
    // Whole kilobytes, rounded up, as file managers show them in the Details view.
    const qint64 kb = (e.size + 1023) / 1024;
    return QLocale().toString(kb) + QStringLiteral(" KB");
}

QIcon FileListModel::iconFor(const core::FileEntry &e) const
{
    auto it = m_icons.constFind(e.typeIndex);
    if (it != m_icons.cend())
        return *it;
    const QString name = FileTypes::instance().iconName(e.typeIndex);
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QIcon::fromTheme(e.isDir ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
    m_icons.insert(e.typeIndex, icon);
    return icon;
}

void FileListModel::requestSniff(int row) const
{
    const QString path = fullPath(row);
    if (m_sniffing.contains(path))
        return;
    m_sniffing.insert(path, true);
    QPointer<const FileListModel> self(this);
    const QString name = m_rows->entries[size_t(row)].name;
    (void)QtConcurrent::run([self, path, name] {
        const qint16 idx = FileTypes::instance().indexForContent(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, name, idx] {
                if (!self)
                    return;
                auto *m = const_cast<FileListModel *>(self.data());
                m->m_sniffing.remove(path);
                const int r = m->rowOfName(name);
                if (r < 0 || m->fullPath(r) != path)
                    return;
                storeType(m->m_rows->entries[size_t(r)], idx);
                Q_EMIT m->dataChanged(m->index(r, 0), m->index(r, ColumnCount - 1));
            },
            Qt::QueuedConnection);
    });
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows->entries.size())
        return {};
    const core::FileEntry &e = m_rows->entries[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case NameColumn:
            return core::displayName(e.name);
        case SizeColumn:
            return sizeText(e);
        case TypeColumn:
            if (e.typeIndex < 0)
                storeType(e, FileTypes::instance().indexForName(e.name, e.isDir));
            if (FileTypes::instance().needsSniff(e.typeIndex) && !e.isDir && S_ISREG(e.mode))
                requestSniff(index.row());
            return FileTypes::instance().description(e.typeIndex);
        case DateColumn:
            return QLocale().toString(QDateTime::fromMSecsSinceEpoch(e.mtime), QLocale::ShortFormat);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == NameColumn) {
            if (e.typeIndex < 0)
                storeType(e, FileTypes::instance().indexForName(e.name, e.isDir));
            return iconFor(e);
        }
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::ToolTipRole:
        if (index.column() == NameColumn)
            return core::displayName(e.name);
        break;
    case FullPathRole:
        return fullPath(index.row());
    case IsDirRole:
        return e.isDir;
    case SizeRole:
        return e.size;
    case NameRole:
        return e.name;
    case MTimeRole:
        return e.mtime;
    default:
        break;
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case TypeColumn:
        return QStringLiteral("Type");
    case DateColumn:
        return QStringLiteral("Modified");
    }
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    // A view lays a large list out by asking every row's flags: the folder bits, while they
    // are the rows', spare it a pass over the entries' memory.
    const size_t row = size_t(index.row());
    if (m_dirsRevision == m_revision ? bool(m_dirs[row]) : m_rows->entries[row].isDir)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

void FileListModel::setWatching(bool on)
{
    m_watching = on;
    m_watcher->watch(on ? m_folder : QString());
}

void FileListModel::setFolder(const QString &folder)
{
    ++m_generation;
    beginResetModel();
    // The old items go on a worker: dropping 100,000 names would hold the UI thread.
    discardLater(std::exchange(m_rows, std::make_shared<Rows>()));
    ++m_revision;
    endResetModel();
    m_folder = folder;
    m_sniffing.clear();
    // The watch is added by the listing's worker before it reads the folder: in a large
    // folder adding it takes as long as a stall the user would see.
    std::function<void()> watch;
    if (m_watching)
        watch = m_watcher->watchLater(folder);
    else
        m_watcher->watch(QString());
    m_filling = true;
    Q_EMIT fillStarted();
    startListing(false, std::move(watch));
}

void FileListModel::refresh()
{
    if (m_filling) { // a fill is under way: merge once it is done
        m_pendingRefresh = true;
        return;
    }
    startListing(true);
}

void FileListModel::startListing(bool merge, std::function<void()> watch)
{
    const quint64 gen = ++m_generation;
    if (m_folder.isEmpty()) {
        auto listing = std::make_shared<Listing>();
        QMetaObject::invokeMethod(
            this, [this, gen, listing, merge] { deliverListing(gen, listing, merge); }, Qt::QueuedConnection);
        return;
    }
    QPointer<FileListModel> self(this);
    const QString folder = m_folder;
    const ListFilter filter = m_filter;
    const int mode = m_sortMode;
    (void)QtConcurrent::run([self, gen, folder, filter, mode, merge, watch = std::move(watch)] {
        if (watch)
            watch();
        auto listing = std::make_shared<Listing>();
        // The name keys are built on a second thread while the entries are stat'ed, and in
        // a name order (the usual one) the rows are ordered there too: only putting folders
        // first needs the stat results. A listing to merge needs no keys: its new items get
        // theirs as they are inserted.
        NameKeys &keys = listing->keys;
        const bool byName = !merge && (mode == 1 || mode == -1);
        std::vector<int> byNameOrder;
        std::function<void(const std::vector<core::FileEntry> &)> alongside;
        if (!merge)
            alongside = [&keys, &byNameOrder, byName, mode](const std::vector<core::FileEntry> &entries) {
                keys.assign(entries);
                if (byName)
                    byNameOrder = nameOrder(entries, keys, mode < 0);
            };
        // Names the filter refuses whatever a stat would say are left out before they are
        // stat'ed, decoded or keyed.
        core::NameFilter prefilter;
        if (!filter.isTrivial())
            prefilter = [&filter](const char *name, qsizetype length, core::EntryType type) {
                return filter.mayAccept(name, length, type);
            };
        core::ListingResult r = core::listFolder(folder, nullptr, alongside, prefilter);
        listing->error = r.error;
        if (byName) {
            std::function<bool(const core::FileEntry &)> keep;
            if (!filter.isTrivial())
                keep = [&filter](const core::FileEntry &e) { return filter.accepts(e); };
            const std::vector<int> order = foldersFirst(byNameOrder, r.entries, keep);
            std::vector<int>().swap(byNameOrder);
            permute(r.entries, order);
            listing->entries = std::move(r.entries);
            keys.select(order);
        } else {
            if (filter.isTrivial()) {
                listing->entries = std::move(r.entries);
            } else {
                std::vector<int> kept;
                kept.reserve(r.entries.size());
                for (size_t i = 0; i < r.entries.size(); ++i)
                    if (filter.accepts(r.entries[i]))
                        kept.push_back(int(i));
                listing->entries.reserve(kept.size());
                for (int i : kept)
                    listing->entries.push_back(std::move(r.entries[size_t(i)]));
                if (!merge)
                    keys.select(kept);
            }
            r.entries = {};
            if (!merge) {
                const std::vector<int> order = sortOrder(listing->entries, keys, mode);
                permute(listing->entries, order);
                keys.select(order);
            }
        }
        listing->dirs.reserve(listing->entries.size());
        for (const core::FileEntry &e : listing->entries) {
            if (S_ISREG(e.mode))
                listing->regularBytes += e.size;
            listing->dirs.push_back(e.isDir);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gen, listing, merge] {
                if (self)
                    self->deliverListing(gen, listing, merge);
            },
            Qt::QueuedConnection);
    });
}

void FileListModel::deliverListing(quint64 generation, std::shared_ptr<Listing> listing, bool merge)
{
    if (generation != m_generation)
        return; // a newer listing has started
    m_lastError = listing->error;
    if (merge) {
        this->merge(std::move(listing->entries));
        return;
    }
    insertListing(*listing);
}

void FileListModel::insertListing(Listing &listing)
{
    // All rows in one step: the view lays every row out again after each insert, so steps
    // would only add work, and the model takes the listing's arrays over as they are.
    const size_t count = listing.entries.size();
    if (count > 0) {
        Rows &rows = detachRows();
        const int first = int(rows.entries.size());
        beginInsertRows({}, first, first + int(count) - 1);
        const bool whole = rows.entries.empty();
        if (whole) {
            rows.entries.swap(listing.entries);
            rows.keys = std::move(listing.keys);
        } else {
            rows.entries.insert(rows.entries.end(), std::make_move_iterator(listing.entries.begin()),
                                std::make_move_iterator(listing.entries.end()));
            rows.keys.append(listing.keys, 0, count);
        }
        ++m_revision;
        if (whole) {
            m_regularBytes = listing.regularBytes;
            m_regularBytesRevision = m_revision;
            m_dirs.swap(listing.dirs);
            m_dirsRevision = m_revision;
        }
        endInsertRows();
    }
    m_filling = false;
    Q_EMIT fillComplete();
    if (m_pendingRefresh) {
        m_pendingRefresh = false;
        refresh();
    }
}

void FileListModel::merge(std::vector<core::FileEntry> fresh)
{
    Rows &rows = detachRows();
    QHash<QString, size_t> byName;
    byName.reserve(qsizetype(fresh.size()));
    for (size_t i = 0; i < fresh.size(); ++i)
        byName.insert(fresh[i].name, i);
    std::vector<bool> seen(fresh.size(), false);

    // Removals, from the end so rows stay valid; neighbours are removed together.
    for (int row = int(rows.entries.size()) - 1; row >= 0;) {
        auto it = byName.constFind(rows.entries[size_t(row)].name);
        if (it != byName.cend()) {
            seen[*it] = true;
            core::FileEntry &old = rows.entries[size_t(row)];
            const core::FileEntry &nu = fresh[*it];
            if (old.size != nu.size || old.mtime != nu.mtime || old.mode != nu.mode ||
                old.isDir != nu.isDir) {
                old.size = nu.size;
                old.mtime = nu.mtime;
                old.mode = nu.mode;
                old.isDir = nu.isDir;
                old.isLink = nu.isLink;
                old.typeIndex = -1;
                ++m_revision; // a sort running on the old values must not bring them back
                Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
            }
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !byName.contains(rows.entries[size_t(first - 1)].name))
            --first;
        for (int r = row; r >= first; --r)
            Q_EMIT entryAboutToBeRemoved(r);
        beginRemoveRows({}, first, row);
        rows.entries.erase(rows.entries.begin() + first, rows.entries.begin() + row + 1);
        rows.keys.erase(size_t(first), size_t(row + 1));
        ++m_revision;
        endRemoveRows();
        row = first - 1;
    }

    std::vector<core::FileEntry> added;
    for (size_t i = 0; i < fresh.size(); ++i)
        if (!seen[i])
            added.push_back(std::move(fresh[i]));
    for (core::FileEntry &e : added) {
        // Each new item goes where the current order puts it.
        auto pos = std::upper_bound(rows.entries.begin(), rows.entries.end(), e,
                                    [this](const core::FileEntry &a, const core::FileEntry &b) {
                                        return entryLess(a, b, m_sortMode);
                                    });
        const int row = int(pos - rows.entries.begin());
        beginInsertRows({}, row, row);
        rows.keys.insert(size_t(row), e.name);
        rows.entries.insert(pos, std::move(e));
        ++m_revision;
        endInsertRows();
    }
    Q_EMIT fillComplete();
}

void FileListModel::setSortMode(int mode)
{
    if (mode == m_sortMode)
        return;
    m_sortMode = mode;
    if (m_filling) { // the running fill sorted by the old mode: list again
        refill();
        return;
    }
    startSort();
}

FileListModel::Rows &FileListModel::detachRows()
{
    if (m_rows.use_count() > 1) // a sort is reading them: change a copy of our own
        m_rows = std::make_shared<Rows>(*m_rows);
    return *m_rows;
}

void FileListModel::startSort()
{
    if (m_rows->entries.empty()) {
        Q_EMIT sortComplete();
        return;
    }
    QPointer<FileListModel> self(this);
    const quint64 revision = m_revision;
    const int mode = m_sortMode;
    // The worker orders the rows as they are (they stay unchanged meanwhile, see detachRows)
    // and readies the new array and keys; the UI thread moves the rows over and swaps them
    // in: it neither copies a name nor touches fresh memory, most of the cost on a large list.
    (void)QtConcurrent::run([self, shown = m_rows, mode, revision]() mutable {
        auto sorted = std::make_shared<Rows>();
        sorted->keys = shown->keys;
        std::vector<qint16> types;
        if (mode == 3 || mode == -3) {
            types.reserve(shown->entries.size());
            for (const core::FileEntry &e : shown->entries)
                types.push_back(loadType(e));
        }
        std::vector<int> sortedOrder;
        if (types.empty()) {
            sortedOrder = sortOrder(shown->entries, sorted->keys, mode);
        } else {
            // Sorting by type looks types up and stores them in the entries: do that on a
            // copy of the types alone, never in the shown rows.
            std::vector<core::FileEntry> typed(shown->entries.size());
            for (size_t i = 0; i < typed.size(); ++i) {
                typed[i].name = shown->entries[i].name;
                typed[i].isDir = shown->entries[i].isDir;
                typed[i].typeIndex = types[i];
            }
            sortedOrder = sortOrder(typed, sorted->keys, mode);
            for (size_t i = 0; i < typed.size(); ++i)
                types[i] = typed[i].typeIndex;
        }
        auto order = std::make_shared<const std::vector<int>>(std::move(sortedOrder));
        // The types the sort looked up, in the new order, for the rows the view has none for.
        auto found = std::make_shared<std::vector<qint16>>();
        if (!types.empty()) {
            found->reserve(order->size());
            for (int i : *order)
                found->push_back(types[size_t(i)]);
        }
        auto dirs = std::make_shared<std::vector<bool>>();
        dirs->reserve(order->size());
        for (int i : *order)
            dirs->push_back(shown->entries[size_t(i)].isDir);
        shown.reset();
        // The rows are moved over by the UI thread, which touches no name's memory then; the
        // new array's pages are faulted in here.
        sorted->entries.resize(order->size());
        sorted->keys.select(*order);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sorted = std::move(sorted), order, found, dirs, mode, revision]() mutable {
                if (!self || self->m_sortMode != mode) {
                    discardLater(
                        std::move(sorted)); // another mode was chosen meanwhile; its own pass follows
                    return;
                }
                if (self->m_revision != revision) { // items changed meanwhile: sort what is there now
                    discardLater(std::move(sorted));
                    self->startSort();
                    return;
                }
                self->applyOrder(std::move(sorted), *order, *found, std::move(*dirs));
            },
            Qt::QueuedConnection);
    });
}

void FileListModel::discardLater(std::shared_ptr<Rows> rows)
{
    // Dropping 100,000 names is a pass over scattered memory: not on the UI thread.
    if (rows && !rows->entries.empty())
        (void)QtConcurrent::run([rows = std::move(rows)]() mutable { rows.reset(); });
}

void FileListModel::applyOrder(std::shared_ptr<Rows> sorted, const std::vector<int> &order,
                               const std::vector<qint16> &types, std::vector<bool> dirs)
{
    // The rows move into the new order: no name is copied (that would touch every name's
    // memory, twice with the drop of the old rows). Rows someone else still reads are
    // copied instead. Types found by content meanwhile come along either way.
    std::vector<core::FileEntry> &from = m_rows->entries;
    const bool alone = m_rows.use_count() == 1;
    for (size_t i = 0; i < order.size(); ++i) {
        core::FileEntry &e = from[size_t(order[i])];
        sorted->entries[i] = alone ? std::move(e) : e;
        if (!types.empty() && sorted->entries[i].typeIndex < 0)
            sorted->entries[i].typeIndex = types[i];
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList mapped;
    if (!persistent.isEmpty()) {
        std::vector<int> newRowOf(order.size());
        for (size_t newRow = 0; newRow < order.size(); ++newRow)
            newRowOf[size_t(order[newRow])] = int(newRow);
        mapped.reserve(persistent.size());
        for (const QModelIndex &i : persistent)
            mapped << index(newRowOf[size_t(i.row())], i.column());
    }
    std::swap(m_rows, sorted);
    ++m_revision;
    m_dirs.swap(dirs);
    m_dirsRevision = m_revision;
    changePersistentIndexList(persistent, mapped);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    discardLater(std::move(sorted)); // the rows in the old order
    Q_EMIT sortComplete();
}

} // namespace explorer
