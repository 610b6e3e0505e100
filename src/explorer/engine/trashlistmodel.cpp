/*
 * Keeps a table of trashed items in step with the trash folders while the Trash is shown. A
 * TrashScanJob, driven by a JobRunner, reads the folders and builds each row's decoded texts, type
 * index and collator sort keys off the user-interface thread. deliver() takes the result back: a
 * records run merges rows by key into the existing ones with fine-grained remove, insert and
 * change signals, then a second run with sizes on fills only the size column. Folder watchers call
 * refresh(), which waits behind a running records scan through m_pending. Sorting reorders an
 * index permutation and remaps persistent indexes so selections follow their rows.
 */
#include "explorer/engine/trashlistmodel.h"

#include "core/fs/folderwatcher.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "desktop/engine/trash.h"
#include "explorer/engine/filetypes.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>

namespace explorer {

// One per listed item; the sort keys are made on the worker so less() needs no collator, and
// less() dereferences both optionals, which every scanned row sets.
struct TrashListModel::Row
{
    desktop::TrashItem item;
    QString key;      // the item's place in its trash, which tells rows apart
    QString name;     // the original's name (the name in the trash for a damaged record)
    QString location; // the folder it was deleted from
    qint16 type = -1;
    qint64 deleted = std::numeric_limits<qint64>::min(); // ms since the epoch; unknown first
    std::optional<QCollatorSortKey> nameKey, locationKey;
};

namespace {

QString unknownLocation()
{
    return QStringLiteral("Unknown (damaged record)");
}

// The trash folders and their items, read on the job's thread, with the rows' texts and sort
// keys made there too.
class TrashScanJob : public core::Job
{
public:
    TrashScanJob(TrashListModel::FolderSource source, bool sizes)
        : m_source(std::move(source)), m_sizes(sizes)
    {
    }

    State run()
    {
        begin();
        // Without a FolderSource the system's trash folders are read.
        folders = m_source ? m_source() : desktop::TrashDirectories::list();
        {
            // cancelled() takes the same lock, so it never sees m_listing half made.
            const std::lock_guard lock(m_mutex);
            if (isCancelled())
                return finish();
            m_listing = std::make_unique<desktop::TrashListing>(folders);
        }
        m_listing->setComputeSizes(m_sizes);
        m_listing->run();
        // run() blocks until the listing ends; a cancel that came meanwhile drops the whole
        // result.
        if (isCancelled())
            return finish();
        leftOut = m_listing->recordsWithoutItem() + m_listing->itemsWithoutRecord();
        QCollator collator;
        // Numeric mode sorts "file2" before "file10"; case is ignored.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const QList<desktop::TrashItem> items = m_listing->items();
        rows.reserve(size_t(items.size()));
        for (const desktop::TrashItem &item : items) {
            TrashListModel::Row row;
            row.item = item;
            // The key matches rows across scans in merge() and takeSizes().
            row.key = core::decodePath(item.filesPath());
            if (item.restorable()) {
                row.name = core::decodePath(core::fileNameOf(item.originalPath));
                row.location = core::decodePath(core::folderOf(item.originalPath));
            } else {
                row.name = core::decodePath(item.name);
                row.location = unknownLocation();
            }
            // The type index drives the type column, its sort and the icon cache.
            row.type = FileTypes::instance().indexForName(row.name, item.isDir);
            if (item.deletionDate.isValid())
                row.deleted = item.deletionDate.toMSecsSinceEpoch();
            row.nameKey = collator.sortKey(row.name);
            row.locationKey = collator.sortKey(row.location);
            rows.push_back(std::move(row));
        }
        return finish();
    }

    QList<desktop::TrashFolder> folders;
    std::vector<TrashListModel::Row> rows;
    int leftOut = 0;

private:
    // Stops a listing already made; a cancel before that is left to run()'s own isCancelled()
    // checks.
    void cancelled() override
    {
        const std::lock_guard lock(m_mutex);
        if (m_listing)
            m_listing->cancel();
    }

    TrashListModel::FolderSource m_source;
    bool m_sizes;
    std::mutex m_mutex;
    std::unique_ptr<desktop::TrashListing> m_listing;
};

} // namespace

TrashListModel::TrashListModel(QObject *parent) : QAbstractTableModel(parent) {}

TrashListModel::~TrashListModel() = default;

// Either way the running scan and any deferred refresh are dropped; off also empties rows, folders
// and watchers, on starts a records-only scan.
void TrashListModel::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    m_runner.reset();
    m_pending = false;
    if (!on) {
        m_watchers.clear();
        beginResetModel();
        m_rows.clear();
        endResetModel();
        m_folders.clear();
        m_leftOut = 0;
        m_listing = false;
        m_sizesKnown = false;
        return;
    }
    m_listing = true;
    start(false);
}

void TrashListModel::refresh()
{
    if (!m_active)
        return;
    // A size run under way is not waited for: start() replaces it, since the items changed.
    if (m_runner && !m_runnerSizes) { // a listing is under way: list again once it is done
        m_pending = true;
        return;
    }
    start(false);
}

void TrashListModel::start(bool sizes)
{
    // A measuring run still going is of no use once the items changed.
    m_runner.reset();
    // Tells refresh() whether the running scan is a records run it must wait behind.
    m_runnerSizes = sizes;
    m_runner = std::make_unique<core::JobRunner>(std::make_unique<TrashScanJob>(m_source, sizes),
                                                 [](TrashScanJob &job) { job.run(); });
    // The kind of run is captured so deliver() knows which result it holds.
    connect(m_runner.get(), &core::JobRunner::ended, this, [this, sizes] { deliver(sizes); });
    m_runner->start();
}

// Runs from the runner's ended signal.
void TrashListModel::deliver(bool sizes)
{
    // The runner goes once its signal is done with.
    core::JobRunner *runner = m_runner.release();
    // Releasing first leaves m_runner null, so the check after the signals below can tell whether
    // a receiver started another scan; deleteLater because this is still inside the runner's
    // signal.
    runner->deleteLater();
    auto &job = static_cast<TrashScanJob &>(runner->job());
    if (job.state() == core::Job::Cancelled)
        return;
    m_folders = job.folders;
    m_leftOut = job.leftOut;
    // A size run only updates sizes; a records run merges, rewatches and announces the listing.
    if (sizes) {
        takeSizes(job.rows);
    } else {
        m_listing = false;
        merge(std::move(job.rows));
        watchFolders();
        Q_EMIT listed();
    }
    if (m_runner)
        return; // one of our signals' receivers started another listing
    // A deferred refresh goes before the size run; the size run then follows that listing.
    if (m_pending) {
        m_pending = false;
        start(false);
    } else if (!sizes) {
        start(true); // sizes only now that they are shown; trashing never waits for them
    }
}

// Walks old rows from the end so removals do not shift rows still to visit, removing each run of
// vanished rows in one signal. Example: old keys a,b,c,d and fresh a,d,e: d is kept, then b and c
// go as rows 1..2, a is kept, and e is appended at row 2 before applySort().
void TrashListModel::merge(std::vector<Row> fresh)
{
    QHash<QString, size_t> byKey;
    for (size_t i = 0; i < fresh.size(); ++i)
        byKey.insert(fresh[i].key, i);
    std::vector<bool> seen(fresh.size(), false);
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        const auto it = byKey.constFind(m_rows[size_t(row)].key);
        if (it != byKey.cend()) {
            seen[*it] = true;
            Row &old = m_rows[size_t(row)];
            const desktop::TrashItem &nu = fresh[*it].item;
            // A record rewritten in place (rare) changes the row; the others stay as they are.
            if (old.item.originalPath != nu.originalPath || old.deleted != fresh[*it].deleted ||
                old.item.damaged != nu.damaged || old.item.isDir != nu.isDir) {
                const qint64 size = old.item.size;
                old = std::move(fresh[*it]);
                old.item.size = size; // measured again with the next sizes
                Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
            }
            --row;
            continue;
        }
        int first = row;
        // Extends the removal back over earlier rows that are also gone.
        while (first > 0 && !byKey.contains(m_rows[size_t(first - 1)].key))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    std::vector<Row> added;
    for (size_t i = 0; i < fresh.size(); ++i)
        if (!seen[i])
            added.push_back(std::move(fresh[i]));
    if (!added.empty()) {
        // Rows added here were not measured by a size run yet.
        m_sizesKnown = false;
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        for (Row &r : added)
            m_rows.push_back(std::move(r));
        endInsertRows();
    }
    // New rows are appended at the end, so the order is restored here.
    applySort();
}

// A row absent from the size scan gets -1: blank in the size column and 0 in totalSize().
void TrashListModel::takeSizes(const std::vector<Row> &fresh)
{
    QHash<QString, qint64> sizes;
    for (const Row &r : fresh)
        sizes.insert(r.key, r.item.size);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const qint64 size = sizes.value(m_rows[i].key, -1);
        if (size != m_rows[i].item.size) {
            m_rows[i].item.size = size;
            Q_EMIT dataChanged(index(int(i), SizeColumn), index(int(i), SizeColumn));
        }
    }
    m_sizesKnown = true;
    // Only a size sort can change with new sizes.
    if (m_sortColumn == SizeColumn)
        applySort();
    Q_EMIT sizesChanged();
}

void TrashListModel::watchFolders()
{
    // A watcher on each trash's info/ folder: every trash program writes the record there,
    // and removes it last when an item leaves. Without a home trash yet, the folder that will
    // hold it is watched, so the first item trashed shows up too.
    QStringList wanted;
    bool home = false;
    for (const desktop::TrashFolder &f : m_folders) {
        wanted << core::decodePath(f.path + "/info");
        home = home || f.home;
    }
    if (!home && !m_source)
        wanted << core::folderOf(desktop::Trash::defaultHomeTrash());
    QStringList have;
    for (const auto &w : m_watchers)
        have << w->folder();
    // The comparison follows order too; an unchanged list keeps its watchers instead of dropping
    // and remaking them on every listing.
    if (have == wanted)
        return;
    m_watchers.clear();
    for (const QString &folder : wanted) {
        auto w = std::make_unique<core::FolderWatcher>();
        w->watch(folder);
        // Bursts of changes coalesce: refresh() defers while a records scan runs.
        connect(w.get(), &core::FolderWatcher::changed, this, &TrashListModel::refresh);
        m_watchers.push_back(std::move(w));
    }
}

int TrashListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrashListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const desktop::TrashItem &TrashListModel::item(int row) const
{
    return m_rows[size_t(row)].item;
}

qint64 TrashListModel::totalSize() const
{
    qint64 total = 0;
    for (const Row &r : m_rows)
        total += qMax<qint64>(0, r.item.size);
    return total;
}

QVariant TrashListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const Row &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return core::displayName(r.name);
        case LocationColumn:
            return core::displayName(r.location);
        case DeletedColumn:
            return r.item.deletionDate.isValid()
                       ? QLocale().toString(r.item.deletionDate, QLocale::ShortFormat)
                       : QStringLiteral("Unknown");
        // Example: 1 byte and 1024 bytes both show "1 KB", 1025 bytes "2 KB", 0 bytes "0 KB".
        case SizeColumn:
            // Disk usage in whole kilobytes, rounded up; blank until measured.
            return r.item.size < 0 ? QString()
                                   : QLocale().toString((r.item.size + 1023) / 1024) + QStringLiteral(" KB");
        case TypeColumn:
            return FileTypes::instance().description(r.type);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == NameColumn) {
            if (!r.item.restorable())
                return QIcon::fromTheme(QStringLiteral("dialog-warning"));
            // Icons are cached per type index; m_icons is mutable because data() is const.
            auto it = m_icons.constFind(r.type);
            if (it == m_icons.cend()) {
                QIcon icon = QIcon::fromTheme(FileTypes::instance().iconName(r.type));
                if (icon.isNull())
                    icon = QIcon::fromTheme(r.item.isDir ? QStringLiteral("folder")
                                                         : QStringLiteral("text-x-generic"));
                it = m_icons.insert(r.type, icon);
            }
            return *it;
        }
        break;
    case Qt::ToolTipRole:
        if (!r.item.restorable())
            return QStringLiteral("The trash record of this item is damaged: it cannot be restored.");
        return core::displayName(core::decodePath(r.item.originalPath));
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case IsDirRole:
        return r.item.isDir;
    case RestorableRole:
        return r.item.restorable();
    default:
        break;
    }
    return {};
}

QVariant TrashListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case LocationColumn:
        return QStringLiteral("Original Location");
    case DeletedColumn:
        return QStringLiteral("Deleted");
    case SizeColumn:
        return QStringLiteral("Size");
    case TypeColumn:
        return QStringLiteral("Type");
    }
    return {};
}

Qt::ItemFlags TrashListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TrashListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
}

// Ties on the chosen column fall back to the name key, then the trash key, so no two rows compare
// equal; the name column itself takes the default branch and sorts by name alone. Descending
// reverses the tie-breaker too.
bool TrashListModel::less(const Row &a, const Row &b) const
{
    auto byName = [](const Row &x, const Row &y) {
        const int c = x.nameKey->compare(*y.nameKey);
        return c != 0 ? c < 0 : x.key < y.key;
    };
    int c = 0;
    switch (m_sortColumn) {
    case LocationColumn:
        c = a.locationKey->compare(*b.locationKey);
        break;
    case DeletedColumn: // an unknown date goes before every known one
        c = a.deleted < b.deleted ? -1 : a.deleted > b.deleted ? 1 : 0;
        break;
    case SizeColumn:
        c = a.item.size < b.item.size ? -1 : a.item.size > b.item.size ? 1 : 0;
        break;
    case TypeColumn:
        c = FileTypes::instance().description(a.type).compare(FileTypes::instance().description(b.type),
                                                              Qt::CaseInsensitive);
        break;
    default:
        break;
    }
    if (c == 0)
        return m_sortOrder == Qt::AscendingOrder ? byName(a, b) : byName(b, a);
    return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
}

void TrashListModel::applySort()
{
    // Sorts row numbers rather than rows, so an unchanged order is found without moving anything
    // and emits no layout signals.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int x, int y) { return less(m_rows[size_t(x)], m_rows[size_t(y)]); });
    bool same = true;
    for (size_t i = 0; i < order.size() && same; ++i)
        same = order[i] == int(i);
    if (same)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Inverts the permutation: order 2,0,1 gives newRowOf[2]=0, newRowOf[0]=1, newRowOf[1]=2.
    std::vector<int> newRowOf(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newRowOf[size_t(order[i])] = int(i);
    // Persistent indexes are moved to the rows' new places so the selection and current item
    // follow their items.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList mapped;
    mapped.reserve(persistent.size());
    for (const QModelIndex &i : persistent)
        mapped << index(newRowOf[size_t(i.row())], i.column());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int i : order)
        sorted.push_back(std::move(m_rows[size_t(i)]));
    m_rows = std::move(sorted);
    changePersistentIndexList(persistent, mapped);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace explorer
