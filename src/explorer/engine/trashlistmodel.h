#pragma once
// The Trash as a list: the items of every trash folder the user owns, read on a worker
// (records first, then the sizes, which may have to measure trashed folders), kept current
// by a watcher on each trash's info/ folder, and sorted by any of its columns.
#include "desktop/engine/trashplace.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

namespace core {
class FolderWatcher;
class JobRunner;
} // namespace core

namespace explorer {

class TrashListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn, LocationColumn, DeletedColumn, SizeColumn, TypeColumn, ColumnCount };
    enum Role { IsDirRole = Qt::UserRole + 1, RestorableRole };
    using FolderSource = std::function<QList<desktop::TrashFolder>()>;

    explicit TrashListModel(QObject *parent = nullptr);
    ~TrashListModel() override;

    // Where the trash folders come from: TrashDirectories::list() unless set (tests).
    void setFolderSource(FolderSource source) { m_source = std::move(source); }

    // On while the Trash is shown: lists, measures and watches; off: empty, nothing read,
    // measured or watched.
    void setActive(bool on);
    bool isActive() const { return m_active; }
    // Reads the trash folders again and merges what changed into the rows.
    void refresh();
    // True until the first listing since setActive(true) has come.
    bool isListing() const { return m_listing; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    const desktop::TrashItem &item(int row) const;
    // The trash folders of the last listing.
    QList<desktop::TrashFolder> folders() const { return m_folders; }
    // Records without their item and items without their record: not listed, only counted.
    int leftOut() const { return m_leftOut; }
    // The bytes of the items measured so far; all of them once sizesKnown().
    qint64 totalSize() const;
    bool sizesKnown() const { return m_sizesKnown; }

Q_SIGNALS:
    // A listing came (rows added, removed or changed).
    void listed();
    // The sizes came.
    void sizesChanged();

public:
    struct Row;

private:
    void start(bool sizes);
    void deliver(bool sizes);
    void merge(std::vector<Row> fresh);
    void takeSizes(const std::vector<Row> &fresh);
    void watchFolders();
    bool less(const Row &a, const Row &b) const;
    void applySort();

    FolderSource m_source;
    bool m_active = false;
    bool m_listing = false;
    bool m_sizesKnown = false;
    bool m_pending = false; // a change came while listing: list again when done
    std::vector<Row> m_rows;
    QList<desktop::TrashFolder> m_folders;
    int m_leftOut = 0;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::unique_ptr<core::JobRunner> m_runner;
    bool m_runnerSizes = false;
    std::vector<std::unique_ptr<core::FolderWatcher>> m_watchers;
    mutable QHash<qint16, QIcon> m_icons;
};

} // namespace explorer
