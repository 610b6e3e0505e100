#pragma once
// The file list's model: the entries of one folder, listed, ordered and re-sorted off the
// UI thread, which only takes the finished rows over, so a folder of 100,000 files never
// stalls the view; kept current by a folder watcher.
#include "core/fs/fileentry.h"
#include "explorer/engine/listfilter.h"
#include "explorer/engine/listsort.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

namespace core {
class FolderWatcher;
}

namespace explorer {

class FileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };
    enum Role { FullPathRole = Qt::UserRole + 1, IsDirRole, SizeRole, NameRole, MTimeRole };

    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    // Without the base's checks through rowCount and columnCount: a view lays out a large
    // list by asking the index of every row.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString folder() const { return m_folder; }
    // Lists `folder` anew (an empty path gives an empty list). fillComplete() follows.
    void setFolder(const QString &folder);
    void refill() { setFolder(m_folder); }
    // Re-lists the folder and merges the result into the current items.
    void refresh();

    void setFilter(const ListFilter &filter) { m_filter = filter; }
    const ListFilter &filter() const { return m_filter; }

    int sortMode() const { return m_sortMode; }
    // Re-sorts (off the UI thread) when the mode differs from the current one.
    void setSortMode(int mode);

    bool isFilling() const { return m_filling; }
    int lastError() const { return m_lastError; }
    const core::FileEntry &entry(int row) const { return m_rows->entries[size_t(row)]; }
    QString fullPath(int row) const;
    // The bytes of the regular files listed (links followed): a new listing brings it along
    // from its worker, so a large list's total costs the UI thread nothing.
    qint64 regularFileBytes() const;
    int rowOfName(const QString &name) const;
    // The rows of many names in one pass over the list (-1 for a name not listed).
    QList<int> rowsOfNames(const QStringList &names) const;
    void setWatching(bool on);
    void setGridLines(bool) {}

Q_SIGNALS:
    void fillStarted();
    void fillComplete();
    void sortComplete();
    void entryAboutToBeRemoved(int row);
    void folderVanished(const QString &folder);

private:
    struct Listing;

    void startListing(bool merge, std::function<void()> watch = {});
    void deliverListing(quint64 generation, std::shared_ptr<Listing> listing, bool merge);
    void insertListing(Listing &listing);
    void merge(std::vector<core::FileEntry> fresh);
    void startSort();
    struct Rows;
    void applyOrder(std::shared_ptr<Rows> sorted, const std::vector<int> &order,
                    const std::vector<qint16> &types, std::vector<bool> dirs);
    static void discardLater(std::shared_ptr<Rows> rows);
    void requestSniff(int row) const;
    QIcon iconFor(const core::FileEntry &e) const;
    QString sizeText(const core::FileEntry &e) const;

    // The items and their names' collation keys, row for row. A sort running on a worker
    // thread holds them too and reads them meanwhile: they are changed only once no one else
    // holds them (detachRows), except the items' types, which both sides access atomically.
    struct Rows
    {
        std::vector<core::FileEntry> entries;
        NameKeys keys;
    };
    std::shared_ptr<Rows> m_rows = std::make_shared<Rows>();
    Rows &detachRows();
    QString m_folder;
    ListFilter m_filter;
    int m_sortMode = 1;
    quint64 m_generation = 0; // bumped by every new listing
    quint64 m_revision = 0;   // bumped by every change of the rows
    bool m_filling = false;
    bool m_pendingRefresh = false;
    int m_lastError = 0;
    mutable qint64 m_regularBytes = 0;
    mutable quint64 m_regularBytesRevision = 0; // the m_revision m_regularBytes was taken at
    std::vector<bool> m_dirs;                   // row for row, while m_dirsRevision is m_revision
    quint64 m_dirsRevision = ~quint64(0);
    core::FolderWatcher *m_watcher = nullptr;
    bool m_watching = true;
    mutable QHash<qint16, QIcon> m_icons;
    mutable QHash<QString, bool> m_sniffing;
};

} // namespace explorer
