#pragma once
// The folder size scan: lists every folder below a start folder on its volume, counts the
// files each holds directly and in its whole subtree, and the grand totals. It runs on
// any thread; another thread may read its progress and cancel it at any time.
#include "core/job/job.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace foldersize {

struct FolderRow
{
    QByteArray rawPath; // the folder's path as the file system spells it, no trailing "/"
    QString path;       // the same for display (bytes that are not UTF-8 show as U+FFFD)
    qint64 files = 0;   // regular files directly in the folder
    quint64 bytes = 0;  // their sizes
    qint64 filesWithSubfolders = 0;
    quint64 bytesWithSubfolders = 0;
    // Items the scan could not read: the folder itself (it could not be opened or read) or
    // entries in it that could not be examined. Nonzero means the figures are too small.
    qint64 unreadable = 0;
    qint64 unreadableWithSubfolders = 0;

    bool isComplete() const { return unreadableWithSubfolders == 0; }
};

struct Totals
{
    qint64 folders = 0;
    qint64 files = 0;
    quint64 bytes = 0;
    qint64 unreadable = 0; // as FolderRow::unreadable, over the whole scan

    bool isComplete() const { return unreadable == 0; }
};

// Something the scan could not read: its path in file-system bytes and the errno value.
struct UnreadableItem
{
    QByteArray rawPath;
    int error = 0;
};

// A regular file the scan recorded (see FolderScan::setRecordFiles).
struct FileRecord
{
    quint64 bytes = 0; // st_size, as the rows count it
    quint64 name = 0;  // offset of its name (NUL-terminated bytes) in FolderScan::fileNames()
    qint32 folder = 0; // index of its folder in rows()
    quint16 type = 0;  // index of its extension in FolderScan::fileTypes(); 0 for none
};

class FolderScan : public core::Job
{
public:
    enum Phase { NotStarted, Listing, Totaling, Subtotaling, Finished, Canceled };

    // `startFolder` is the folder's path in file-system bytes; a relative path is taken
    // from the current folder. An empty path scans nothing.
    explicit FolderScan(const QByteArray &startFolder);

    // Runs the whole scan; returns false when it was cancelled. A scan that could not read
    // everything ends FinishedWithFailures, failures() being the number of unreadable items.
    bool run();
    bool isCanceled() const { return isCancelled(); }

    // Progress, safe to read from another thread while run() works: the phase and its
    // count (folders found below the start folder while listing, rows done in the
    // row passes), which is also counters().done.
    Phase phase() const { return Phase(m_phase.load(std::memory_order_acquire)); }
    qint64 progress() const { return m_counters.done.load(std::memory_order_relaxed); }

    // Results, valid once run() has returned true.
    // Rows sorted by path as text by character code, each path compared with a "/" behind it.
    const QList<FolderRow> &rows() const { return m_rows; }
    Totals totals() const { return m_totals; }
    // Display paths in the order the listing found them: depth first, each folder before its
    // subfolders; the start folder comes first, or last when it is the root of a volume.
    QStringList listingOrder() const;
    // The row of a row's parent folder; -1 for the start folder.
    qint32 parentRow(qsizetype row) const { return m_rowParents[size_t(row)]; }
    // What could not be read, sorted by path (empty for a complete scan).
    const std::vector<UnreadableItem> &unreadableItems() const { return m_unreadable; }
    // False when the start folder itself could not be read; startError() tells why.
    bool startReadable() const { return m_startReadable; }
    int startError() const { return m_startError; }
    bool startIsVolumeRoot() const { return m_volumeRoot; }
    QByteArray startFolder() const { return m_start; }

    // With this on, run() also records every regular file it counts, in the same walk.
    void setRecordFiles(bool on) { m_recordFiles = on; }
    // Recorded files in the order the walk met them (empty unless recording was on).
    const std::vector<FileRecord> &files() const { return m_files; }
    const char *fileName(const FileRecord &f) const { return m_names.data() + f.name; }
    QByteArray rawFilePath(const FileRecord &f) const;
    // Extensions (the bytes after a name's last dot, as written); entry 0 is "no extension".
    const std::vector<QByteArray> &fileTypes() const { return m_types; }
    // Bytes the recorded files take: records, names and extensions.
    quint64 recordedBytes() const;

    // Number of threads that read folders (default two).
    void setThreads(int threads) { m_threads = threads < 1 ? 1 : threads; }

    // Called on the scanning thread as each phase begins; tests use it to hold a scan in a
    // chosen phase. Pass an empty function to remove it.
    using PhaseHook = std::function<void(FolderScan *scan, Phase phase)>;
    static void setPhaseHook(PhaseHook hook);

private:
    struct Node
    {
        QByteArray name; // the start folder's is its path; paths are made for the rows only
        QByteArray path;
        Node *parent = nullptr;
        std::vector<Node *> children; // in the order the file system returns them
        qint64 files = 0;
        quint64 bytes = 0;
        qint64 subFiles = 0;
        quint64 subBytes = 0;
        qint64 missed = 0; // counted under m_unreadableLock
        qint64 subMissed = 0;
        qint32 row = 0;
        // Listed by its parent but not part of the scan: another volume's mount point, or a
        // folder that cannot be reached (its parent can be read but not searched).
        bool dropped = false;
    };
    // Something missed, known by the node of its folder and, for an entry, its name.
    struct Missed
    {
        Node *node;
        QByteArray entry;
        int error;
    };
    // The files one reading thread recorded: their folders as runs of consecutive records,
    // names in one arena, extensions numbered by that thread.
    struct Recorder
    {
        std::vector<FileRecord> files;
        std::vector<char> names;
        std::vector<std::pair<Node *, size_t>> runs; // folder, index of its first record
        std::vector<QByteArray> types{QByteArray()};
        std::unordered_map<std::string, quint16> typeIds;
        void add(Node *node, const char *name, quint64 bytes);
    };
    void gatherFiles();
    bool walk(); // false when the start folder could not be opened
    void setPhase(Phase p);
    void addUnreadable(Node *node, const QByteArray &entry, int error);

    QByteArray m_start;
    std::deque<Node> m_store;                     // every folder found; addresses stay put while it grows
    std::vector<std::deque<Node>> m_threadStores; // the same, found by the reading threads
    std::vector<Recorder> m_recorders;            // one per reading thread
    std::vector<qint32> m_rowParents;
    std::vector<FileRecord> m_files;
    std::vector<char> m_names;
    std::vector<QByteArray> m_types;
    bool m_recordFiles = false;
    std::vector<Node *> m_nodes; // listing order: depth first, every folder before its subfolders
    QList<FolderRow> m_rows;
    Totals m_totals;
    std::mutex m_unreadableLock;
    std::vector<Missed> m_missed;
    std::vector<UnreadableItem> m_unreadable;
    int m_startError = 0;
    unsigned long long m_device = 0;
    bool m_startReadable = false;
    bool m_volumeRoot = false;
    int m_threads = 2;
    std::atomic<int> m_phase{NotStarted};
};

} // namespace foldersize
