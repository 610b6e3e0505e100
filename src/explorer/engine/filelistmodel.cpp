#include "explorer/engine/filelistmodel.h"

#include "core/fs/folderlister.h"
#include "core/fs/folderwatcher.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "explorer/engine/filetypes.h"
#include "explorer/engine/listsort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <malloc.h>
#include <sys/stat.h>

namespace explorer {

// Rows inserted per step: few steps (each re-lays the view out) yet each far below a
// frame budget; measured against 8192 and 32768 on 100,000 items.
static constexpr size_t ChunkRows = 16384;

struct FileListModel::Listing
{
    std::vector<core::FileEntry> entries;
    NameKeys keys; // row for row; empty for a listing to merge
    int error = 0;
};

// Moves entries[order[i]] to row i.
static void permute(std::vector<core::FileEntry> &entries, const std::vector<int> &order)
{
    std::vector<core::FileEntry> sorted;
    sorted.reserve(order.size());
    for (int i : order)
        sorted.push_back(std::move(entries[size_t(i)]));
    entries.swap(sorted);
}

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_watcher = new core::FolderWatcher(this);
    connect(m_watcher, &core::FolderWatcher::changed, this, [this] {
        if (m_folder.isEmpty())
            return;
        if (!core::isFolderPath(m_folder)) {
            Q_EMIT folderVanished(m_folder);
            return;
        }
        refresh();
    });
}

FileListModel::~FileListModel() = default;

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileListModel::fullPath(int row) const
{
    if (row < 0 || size_t(row) >= m_entries.size())
        return {};
    return m_folder.endsWith(QLatin1Char('/')) ? m_folder + m_entries[size_t(row)].name
                                               : m_folder + QLatin1Char('/') + m_entries[size_t(row)].name;
}

int FileListModel::rowOfName(const QString &name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name)
            return int(i);
    return -1;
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
    const QString name = m_entries[size_t(row)].name;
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
                m->m_entries[size_t(r)].typeIndex = idx;
                Q_EMIT m->dataChanged(m->index(r, 0), m->index(r, ColumnCount - 1));
            },
            Qt::QueuedConnection);
    });
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_entries.size())
        return {};
    const core::FileEntry &e = m_entries[size_t(index.row())];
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
                e.typeIndex = FileTypes::instance().indexForName(e.name, e.isDir);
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
                e.typeIndex = FileTypes::instance().indexForName(e.name, e.isDir);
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
    if (m_entries[size_t(index.row())].isDir)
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
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_keys.clear();
    ++m_revision;
    endResetModel();
    m_folder = folder;
    m_sniffing.clear();
    m_watcher->watch(m_watching ? folder : QString());
    m_filling = true;
    Q_EMIT fillStarted();
    startListing(false);
}

void FileListModel::refresh()
{
    if (m_filling) { // a fill is under way: merge once it is done
        m_pendingRefresh = true;
        return;
    }
    startListing(true);
}

void FileListModel::startListing(bool merge)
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
    (void)QtConcurrent::run([self, gen, folder, filter, mode, merge] {
        auto listing = std::make_shared<Listing>();
        // The name keys are built on a second thread while the entries are stat'ed. A
        // listing to merge needs none: its new items get theirs as they are inserted.
        NameKeys &keys = listing->keys;
        std::function<void(const std::vector<core::FileEntry> &)> buildKeys;
        if (!merge)
            buildKeys = [&keys](const std::vector<core::FileEntry> &entries) { keys.assign(entries); };
        core::ListingResult r = core::listFolder(folder, nullptr, buildKeys);
        listing->error = r.error;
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
        ::malloc_trim(0); // the sort's scratch memory goes back to the system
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
    insertChunk(generation, std::move(listing), 0);
}

void FileListModel::insertChunk(quint64 generation, std::shared_ptr<Listing> listing, size_t from)
{
    if (generation != m_generation)
        return;
    const size_t total = listing->entries.size();
    const size_t to = std::min(total, from + ChunkRows);
    if (to > from) {
        if (from == 0)
            m_entries.reserve(total);
        beginInsertRows({}, int(m_entries.size()), int(m_entries.size() + (to - from) - 1));
        for (size_t i = from; i < to; ++i)
            m_entries.push_back(std::move(listing->entries[i]));
        m_keys.append(listing->keys, from, to);
        ++m_revision;
        endInsertRows();
    }
    if (to < total) {
        // Let the event loop paint and take input between chunks.
        QTimer::singleShot(0, this,
                           [this, generation, listing, to] { insertChunk(generation, listing, to); });
        return;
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
    QHash<QString, size_t> byName;
    byName.reserve(qsizetype(fresh.size()));
    for (size_t i = 0; i < fresh.size(); ++i)
        byName.insert(fresh[i].name, i);
    std::vector<bool> seen(fresh.size(), false);

    // Removals, from the end so rows stay valid; neighbours are removed together.
    for (int row = int(m_entries.size()) - 1; row >= 0;) {
        auto it = byName.constFind(m_entries[size_t(row)].name);
        if (it != byName.cend()) {
            seen[*it] = true;
            core::FileEntry &old = m_entries[size_t(row)];
            const core::FileEntry &nu = fresh[*it];
            if (old.size != nu.size || old.mtime != nu.mtime || old.mode != nu.mode ||
                old.isDir != nu.isDir) {
                old.size = nu.size;
                old.mtime = nu.mtime;
                old.mode = nu.mode;
                old.isDir = nu.isDir;
                old.isLink = nu.isLink;
                old.typeIndex = -1;
                Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
            }
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !byName.contains(m_entries[size_t(first - 1)].name))
            --first;
        for (int r = row; r >= first; --r)
            Q_EMIT entryAboutToBeRemoved(r);
        beginRemoveRows({}, first, row);
        m_entries.erase(m_entries.begin() + first, m_entries.begin() + row + 1);
        m_keys.erase(size_t(first), size_t(row + 1));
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
        auto pos = std::upper_bound(m_entries.begin(), m_entries.end(), e,
                                    [this](const core::FileEntry &a, const core::FileEntry &b) {
                                        return entryLess(a, b, m_sortMode);
                                    });
        const int row = int(pos - m_entries.begin());
        beginInsertRows({}, row, row);
        m_keys.insert(size_t(row), e.name);
        m_entries.insert(pos, std::move(e));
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

void FileListModel::startSort()
{
    if (m_entries.empty()) {
        Q_EMIT sortComplete();
        return;
    }
    QPointer<FileListModel> self(this);
    const quint64 revision = m_revision;
    const int mode = m_sortMode;
    // The items and their keys as they are now; the copies share the names and the key buffer.
    struct Snapshot
    {
        std::vector<core::FileEntry> entries;
        NameKeys keys;
    };
    auto copy = std::make_shared<Snapshot>(Snapshot{m_entries, m_keys});
    (void)QtConcurrent::run([self, copy, mode, revision]() mutable {
        auto order = std::make_shared<std::vector<int>>(sortOrder(copy->entries, copy->keys, mode));
        // Sorting by type looked up every item's type: keep them for the next time.
        auto types = std::make_shared<std::vector<qint16>>();
        if (mode == 3 || mode == -3) {
            types->reserve(copy->entries.size());
            for (const core::FileEntry &e : copy->entries)
                types->push_back(e.typeIndex);
        }
        copy.reset();
        ::malloc_trim(0); // the copy and the sort's scratch memory go back to the system
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, order, types, mode, revision] {
                if (!self || self->m_sortMode != mode)
                    return;                         // another mode was chosen meanwhile; its own pass follows
                if (self->m_revision != revision) { // items changed meanwhile: sort what is there now
                    self->startSort();
                    return;
                }
                for (size_t i = 0; i < types->size(); ++i)
                    if (self->m_entries[i].typeIndex < 0)
                        self->m_entries[i].typeIndex = (*types)[i];
                self->applyOrder(*order);
            },
            Qt::QueuedConnection);
    });
}

void FileListModel::applyOrder(const std::vector<int> &order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    for (size_t newRow = 0; newRow < order.size(); ++newRow)
        newRowOf[size_t(order[newRow])] = int(newRow);
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList mapped;
    mapped.reserve(persistent.size());
    for (const QModelIndex &i : persistent)
        mapped << index(newRowOf[size_t(i.row())], i.column());
    permute(m_entries, order);
    m_keys.select(order);
    ++m_revision;
    changePersistentIndexList(persistent, mapped);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT sortComplete();
}

} // namespace explorer
