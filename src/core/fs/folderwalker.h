#pragma once
// The one folder walk. It opens every folder relative to its parent's descriptor
// (openat/fstatat), so neither the depth of a tree nor the length of its paths is limited:
// a path longer than PATH_MAX is only ever a text here, never handed to the system.
// The start folder is followed when it is a link; no link below it is. It reads each
// folder completely, visiting every entry with its lstat data, before it enters that
// folder's subfolders (depth first, in the order the file system returns them).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace core {

class FolderWalker;

// One entry as the walker meets it; valid during the call only.
struct WalkEntry
{
    int dirFd = -1;                     // the open folder that holds the entry (for *at() calls)
    const char *name = "";              // the entry's name in file-system bytes
    const struct stat *st = nullptr;    // lstat data: a link is a link
    int depth = 1;                      // 1 for the entries of the start folder
    const QByteArray *folder = nullptr; // path of the holding folder, as the walk spells it
    void *folderTag = nullptr;          // the caller's tag of the holding folder (see tag)
    // A visitor may tag a folder it lets the walk enter; its entries then carry the tag as
    // folderTag, and the leave hook sees it here. The start folder's is setStartTag's.
    mutable void *tag = nullptr;

    bool isDir() const { return S_ISDIR(st->st_mode); }
    bool isFile() const { return S_ISREG(st->st_mode); }
    QByteArray rawName() const { return QByteArray(name); }
    QByteArray rawPath() const;
    // Names decoded losslessly (core::decodePath).
    QString fileName() const;
    QString path() const;
};

class FolderWalker
{
public:
    // What a visit asks of the walk. Skip is only meaningful for a folder: it is not entered.
    enum Action { Continue, Skip, Stop };
    // What to do about a folder that cannot be opened or read.
    enum ErrorAction { SkipFolder, Retry, StopWalk };

    using Visitor = std::function<Action(const WalkEntry &entry)>;
    // Called after a folder entered from `entry` has been walked completely (its entries and
    // subfolders), with entry.dirFd still its parent: where a delete removes the folder.
    using LeaveHook = std::function<Action(const WalkEntry &entry)>;
    // A folder that cannot be opened or read: its path (the start folder's at depth 0), the
    // errno value, and the tag it was given when it was visited.
    // An entry that was listed but cannot be examined (fstatat fails with anything but
    // ENOENT, e.g. EACCES in a folder that can be read but not searched) comes here too:
    // then entryName is its name, path its full path, depth its depth and tag the holding
    // folder's tag. SkipFolder skips that entry, Retry examines it again.
    struct WalkError
    {
        const QByteArray &path;
        int error;
        int depth;
        void *tag;
        const char *entryName = nullptr;
        // ParallelFolderWalker: a subfolder listed (and visited) by its d_type that turned
        // out unreachable as an entry has the tag its visit gave it here.
        void *entryTag = nullptr;

        bool isEntry() const { return entryName != nullptr; }
    };
    using ErrorHook = std::function<ErrorAction(const WalkError &error)>;

    explicit FolderWalker(const QByteArray &start);
    explicit FolderWalker(const QString &start);

    void setVisitor(Visitor visitor) { m_visit = std::move(visitor); }
    void setLeaveHook(LeaveHook hook) { m_leave = std::move(hook); }
    // Without a hook an unreadable folder or unreachable entry is skipped; unreadable() and
    // unreachable() tell how many were.
    void setErrorHook(ErrorHook hook) { m_error = std::move(hook); }
    // Subfolders on another volume than the start folder (st_dev) are visited, not entered.
    void setSameVolume(bool same) { m_sameVolume = same; }
    // 1 visits the start folder's entries only; 0 (the default) has no limit.
    void setMaxDepth(int depth) { m_maxDepth = depth; }
    void setStartTag(void *tag) { m_startTag = tag; }
    // Looked at between entries, as is cancel().
    void setCancelFlag(const std::atomic<bool> *flag) { m_cancelFlag = flag; }
    void cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool isCancelled() const
    {
        return m_cancel.load(std::memory_order_relaxed) ||
               (m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed));
    }

    // Walks the tree. False when the walk was cancelled, stopped by a hook, or the start
    // folder could not be opened.
    bool run();

    // After run(): the start folder's stat data (its target when it is a link) and the
    // errno of opening it (0 when it opened).
    const struct stat &startStat() const { return m_startSt; }
    int startError() const { return m_startError; }
    qint64 unreadable() const { return m_unreadable; }
    // Entries listed but not examined (see WalkError): not visited, and not counted above.
    qint64 unreachable() const { return m_unreachable; }
    // True when anything of the tree was missed: an unreadable folder or an unreachable entry.
    bool incomplete() const { return m_unreadable > 0 || m_unreachable > 0; }
    qint64 foldersRead() const { return m_foldersRead; }
    const QByteArray &start() const { return m_start; }

private:
    struct Level;
    bool readFolder(Level &level);
    bool statEntry(const Level &level, const char *name, struct stat &st);
    ErrorAction onError(const QByteArray &path, int error, int depth, void *tag,
                        const char *entryName = nullptr);

    QByteArray m_start;
    Visitor m_visit;
    LeaveHook m_leave;
    ErrorHook m_error;
    bool m_sameVolume = false;
    int m_maxDepth = 0;
    void *m_startTag = nullptr;
    const std::atomic<bool> *m_cancelFlag = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_stopped = false;
    struct stat m_startSt
    {
    };
    int m_startError = 0;
    qint64 m_unreadable = 0;
    qint64 m_unreachable = 0;
    qint64 m_foldersRead = 0;
    QByteArray m_path; // the path of the folder being read
};

// A walk of one tree by several threads, for work whose result needs no order across
// folders (totals). Each thread walks depth first with its own stack of open folders; a
// thread that runs out of work takes half of the unread subfolders nearest the root of
// another thread's stack (a descriptor of their folder comes with them), so no shared queue
// sits in the hot path. A subfolder is known by its d_type and never stat'ed by name: the
// descriptor opened to read it gives its stat data. No path is built during the walk;
// entries are known by their tags and names. Links below the start folder are not followed.
class ParallelFolderWalker
{
public:
    // Called on the thread that reads the holding folder (`thread` from 0). For a folder
    // listed by its d_type, entry.st holds only its type and inode number (st_mode, st_ino,
    // and st_dev of the holding folder); the enter hook sees the full stat data. Skip keeps
    // a folder from being read.
    using Visitor = std::function<FolderWalker::Action(const WalkEntry &entry, int thread)>;
    // Called on the thread that opened a folder, just before it reads it, with the stat
    // data of its descriptor and the tag the visitor gave it; Skip leaves it unread. A
    // folder on another volume is not read under setSameVolume, whatever this returns.
    using EnterHook = std::function<FolderWalker::Action(const WalkEntry &folder, int thread)>;
    // As FolderWalker's, but error.path is empty: the tag (and entryName) tell what it is.
    // Called on any of the threads.
    using ErrorHook =
        std::function<FolderWalker::ErrorAction(const FolderWalker::WalkError &error, int thread)>;

    explicit ParallelFolderWalker(const QByteArray &start);
    ~ParallelFolderWalker();

    void setVisitor(Visitor visitor) { m_visit = std::move(visitor); }
    void setEnterHook(EnterHook hook) { m_enter = std::move(hook); }
    void setErrorHook(ErrorHook hook) { m_error = std::move(hook); }
    void setThreads(int threads) { m_threads = threads < 1 ? 1 : threads; }
    void setSameVolume(bool same) { m_sameVolume = same; }
    void setStartTag(void *tag) { m_startTag = tag; }
    void setCancelFlag(const std::atomic<bool> *flag) { m_cancelFlag = flag; }
    // On a rotational disk a second reader only adds seeks: the walk then keeps to one
    // thread while folders come slowly (from the disk), and lets the others in while they
    // come fast (from the cache). On by default.
    void setOneThreadOnRotational(bool on) { m_rotationalRule = on; }

    // Walks the tree; false when cancelled, stopped, or the start folder could not be opened.
    bool run();
    const struct stat &startStat() const { return m_startSt; }
    int startError() const { return m_startError; }
    // True when the start folder's volume is a rotational disk (as the kernel reports it).
    bool rotational() const { return m_rotational; }

    // Whether the block device `dev` is a rotational disk; false when unknown.
    static bool isRotational(dev_t dev);

private:
    struct Shared;
    struct Worker;
    void work(int thread);
    bool step(int thread);
    bool steal(int thread);
    bool readFolder(int thread, int fd, dev_t dev, int depth, void *tag);
    bool stopped() const;
    void stopAll();
    FolderWalker::ErrorAction onError(int thread, int error, int depth, void *tag,
                                      const char *entryName = nullptr, void *entryTag = nullptr);

    QByteArray m_start;
    Visitor m_visit;
    EnterHook m_enter;
    ErrorHook m_error;
    int m_threads = 2;
    bool m_sameVolume = false;
    bool m_rotationalRule = true;
    bool m_rotational = false;
    void *m_startTag = nullptr;
    const std::atomic<bool> *m_cancelFlag = nullptr;
    struct stat m_startSt
    {
    };
    int m_startError = 0;
    std::unique_ptr<Shared> m_shared;
};

} // namespace core
