#include "fileops/engine/fileoperationjob.h"

#include "core/fs/folderwalker.h"
#include "core/fs/partialname.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/renamenoreplace.h"
#include "core/text/errnotext.h"
#include "desktop/engine/trash.h"

#include <QDateTime>
#include <QRegularExpression>
#include <atomic>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fileops {

namespace {

constexpr qint64 kChunk = 8 << 20; // bytes per copy call: keeps cancel and progress prompt
constexpr size_t kBuffer = 1 << 20;
// Files under this size are made unnamed (O_TMPFILE) and named once whole, and in a folder
// the copy made itself two threads copy them. Larger ones are made under a partial name:
// there the name costs nothing next to the data.
constexpr qint64 kSmallFile = 1 << 20;
// A fresh folder with at least this many small files has them copied by two threads.
constexpr size_t kParallelFiles = 16;
// The item shown as current is published at most this often (ms); a question shows its own.
constexpr qint64 kCurrentEveryMs = 40;

// What a thread needs to copy data: its buffer and what it learned of the volumes.
struct CopyContext
{
    std::vector<char> buffer;
    std::set<std::pair<dev_t, dev_t>> noClone, noCopyRange;
    std::set<dev_t> noTmpfile; // target volumes without unnamed files
    bool linkViaProc = false;  // see linkUnnamed
};

// A file being made in the target folder: unnamed while `fd` is open (O_TMPFILE), or under
// the partial name `temp`.
struct MadeFile
{
    int fd = -1;
    QByteArray temp;
    bool unnamed() const { return temp.isEmpty(); }
};

// Names the unnamed file `fd` as `name` in the folder `dir`; never replaces (EEXIST).
// By the descriptor itself where the kernel lets this process (Linux 6.10 on, or with
// CAP_DAC_READ_SEARCH), else through /proc; `viaProc` remembers which.
int linkUnnamed(int fd, int dir, const char *name, bool &viaProc)
{
    if (!viaProc) {
        if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT)
            return errno;
        viaProc = true;
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void discardMade(MadeFile &made, int dir)
{
    if (made.fd >= 0)
        ::close(made.fd);
    if (!made.temp.isEmpty())
        ::unlinkat(dir, made.temp.constData(), 0);
    made = MadeFile();
}

QString show(const QByteArray &path)
{
    return core::displayName(core::decodePath(path));
}
QByteArray clean(QByteArray p)
{
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

QByteArray canonical(const QByteArray &p)
{
    char buf[PATH_MAX];
    return ::realpath(p.constData(), buf) ? QByteArray(buf) : clean(p);
}

bool isInside(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || path.startsWith(folder == "/" ? folder : folder + '/');
}

qint64 mtimeMs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

bool isDirectory(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Errors after which going on cannot succeed: the target volume is full or read-only.
bool isFatal(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EROFS;
}

struct Node
{
    QByteArray name;
    struct stat st
    {
    };
    bool listed = true;           // false: a folder that could not be read (and is left alone)
    bool complete = true;         // false: a folder with entries that could not be examined
    bool done = false;            // copied completely (folders: with everything below)
    std::vector<Node *> children; // kept by the runner's store
};

// A folder by its path, also one longer than a system call takes (opened part by part).
int openFolderPath(const QByteArray &path)
{
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    fd = ::open(path.startsWith('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || fd < 0)
            continue;
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int e = errno;
        ::close(fd);
        fd = next;
        errno = e;
    }
    return fd;
}

// The open folders from a start folder down to the one being worked in: every call below
// the start is relative to one of them, so neither the depth of a tree nor the length of its
// paths matters. Only the deepest levels stay open; a closed one is reopened through ".." on
// the way back and must be the folder it was.
class FolderStack
{
public:
    FolderStack() = default;
    FolderStack(const FolderStack &) = delete;
    FolderStack &operator=(const FolderStack &) = delete;
    ~FolderStack() { close(); }

    bool open(const QByteArray &path)
    {
        close();
        const int fd = openFolderPath(path);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return false;
        m_levels.push_back({fd, st.st_dev, st.st_ino});
        return true;
    }
    void close()
    {
        for (const Level &l : m_levels)
            if (l.fd >= 0)
                ::close(l.fd);
        m_levels.clear();
        m_firstOpen = 0;
        m_lost = false;
    }
    int fd() const { return m_levels.empty() ? -1 : m_levels.back().fd; }
    dev_t dev() const { return m_levels.empty() ? 0 : m_levels.back().dev; }
    // True once the way back up was lost (the tree was moved while we worked in it).
    bool lost() const { return m_lost; }

    // Goes down into the folder `name`; `expected` (when given) is what it must be.
    bool enter(const char *name, const struct stat *expected = nullptr)
    {
        const int fd = ::openat(this->fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 ||
            (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino))) {
            ::close(fd);
            errno = ENOENT; // replaced since it was listed: the folder we knew is gone
            return false;
        }
        m_levels.push_back({fd, st.st_dev, st.st_ino});
        if (m_levels.size() - m_firstOpen > kOpenLevels) {
            ::close(m_levels[m_firstOpen].fd);
            m_levels[m_firstOpen++].fd = -1;
        }
        return true;
    }
    // Back up to the parent folder.
    bool leave()
    {
        const Level done = m_levels.back();
        m_levels.pop_back();
        if (!m_levels.empty() && m_levels.back().fd < 0) {
            Level &parent = m_levels.back();
            const int up = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (up >= 0 && ::fstat(up, &st) == 0 && st.st_dev == parent.dev && st.st_ino == parent.ino) {
                parent.fd = up;
            } else {
                if (up >= 0)
                    ::close(up);
                m_lost = true;
            }
            m_firstOpen = m_levels.size() - 1;
        }
        ::close(done.fd);
        return !m_lost;
    }

private:
    static constexpr size_t kOpenLevels = 32;
    struct Level
    {
        int fd;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Level> m_levels;
    size_t m_firstOpen = 0;
    bool m_lost = false;
};

// "name (n).ext" for the first n from 2 up that `taken` does not know.
QString freeName(const QString &name, bool isDir, const std::function<bool(const QByteArray &)> &taken)
{
    QString stem = name, ext;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (!isDir && dot > 0) {
        stem = name.left(dot);
        ext = name.mid(dot);
    }
    // "a (2).txt" goes on with "a (3).txt", not "a (2) (2).txt".
    int n = 2;
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d{1,6})\\)$"));
    const QRegularExpressionMatch m = numbered.match(stem);
    if (m.hasMatch()) {
        stem = m.captured(1);
        n = m.captured(2).toInt() + 1;
    }
    for (;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem, QString::number(n), ext);
        if (!taken(core::encodePath(candidate)))
            return candidate;
    }
}

} // namespace

class FileJob::Runner
{
public:
    explicit Runner(FileJob &job) : j(job), trash(job.m_homeTrash), keepOwner(job.m_op == FileOp::Move) {}
    FileJobResult run();

private:
    enum class Outcome { Done, Skipped, Failed, Stopped };

    FileJob &j;
    FileJobResult r;
    desktop::Trash trash;
    // A move keeps owner and group; a copy belongs to whoever copies.
    const bool keepOwner;
    std::optional<FileAnswer> conflictAll, errorAll, unreadableAll, noTrashAll;
    bool stop = false;
    bool replacedHere = false;          // the current top-level item replaced something: no undo for it
    CopyContext copying, helperCopying; // this thread's, and the second copying thread's
    QByteArray pendingCurrent;          // the current item not yet published
    std::chrono::steady_clock::time_point currentShown{};
    std::vector<QByteArray> created; // what the current top-level item made, in order
    std::deque<Node> store;          // every node scanned; addresses stay put while it grows
    // While a tree is copied: the folders that hold the current source and target; while one
    // is deleted or its copied source removed: the folder that holds the current item.
    FolderStack srcDirs, dstDirs, delDirs;

    bool stopped() const { return stop || j.isCancelled(); }
    void setCurrent(const QByteArray &path);
    void publishCurrent();
    void tick(qint64 items, qint64 bytes);
    FileAnswer ask(const FileQuestion &q, std::optional<FileAnswer> &remembered);
    void failure(const QString &message);    // an item skipped or failed, counted
    bool retryAfter(const QString &message); // true: try again
    void report(const QString &message);     // a failure that a retry cannot mend
    void fatal(const QString &message);
    bool lostWay(const FolderStack &stack, const QByteArray &path);
    QString failureText(const char *verb, const QByteArray &path, int e) const;

    core::FolderWalker::ErrorAction askUnreachable(const core::FolderWalker::WalkError &err);
    bool scan(const QByteArray &path, Node &node, bool countBytes);
    bool checkTargetFolder(const QByteArray &folder);
    bool intoItself(const QByteArray &src, const QByteArray &dst, const char *verb);
    void rollback();
    void setOwnerAndMode(int fd, const char *name, const struct stat &src);

    enum class Resolve { Proceed, Merge, Skip };
    Resolve resolveConflict(int dir, const QByteArray &src, const struct stat &sst, QByteArray &dst,
                            bool &replace);
    Outcome copyTop(const QByteArray &src, Node &node, const QByteArray &dst, bool move, bool top);
    Outcome copyNode(const QByteArray &src, Node &node, const QByteArray &dst, bool mayExist, bool durable,
                     QByteArray *placed);
    Outcome copyFile(const QByteArray &src, const struct stat &st, const QByteArray &dst, bool mayExist,
                     bool durable, QByteArray *placed);
    bool copyData(CopyContext &c, int in, int out, const struct stat &st, dev_t outDev, bool jobThread,
                  qint64 *ticked, int *err);
    int makeFile(CopyContext &c, int srcDir, const char *srcName, const struct stat &st, int dir,
                 dev_t dirDev, const QByteArray &name, bool durable, bool jobThread, qint64 *ticked,
                 MadeFile &made);
    int placeMade(CopyContext &c, MadeFile &made, int dir, const QByteArray &name, bool replace);
    Outcome placeTemp(MadeFile &made, const QByteArray &src, const struct stat &st, QByteArray &dst,
                      bool replace, bool *redo);
    void copySmallFiles(const QByteArray &src, const QByteArray &dst, Node &node, bool durable);
    void removeCopied(const QByteArray &src, const Node &node);
    Outcome moveItem(const QByteArray &src, const QByteArray &dst, bool top);
    Outcome deleteTop(const QByteArray &path, const Node &node);
    Outcome deleteTree(const QByteArray &path, const Node &node);
    Outcome trashItem(const QByteArray &path, desktop::TrashEntry *entry);
    void trashInParallel(const std::vector<QByteArray> &paths, std::vector<char> &done,
                         std::vector<desktop::TrashEntry> &entries);
    void record(UndoKind kind, const QByteArray &source, const QByteArray &target);
    void doCopyOrMove(bool move);
};

// Many small items a second: the item shown is published now and then, and always before a
// question (which shows it).
void FileJob::Runner::setCurrent(const QByteArray &path)
{
    pendingCurrent = path;
    const auto now = std::chrono::steady_clock::now();
    if (now - currentShown >= std::chrono::milliseconds(kCurrentEveryMs)) {
        currentShown = now;
        publishCurrent();
    }
}

void FileJob::Runner::publishCurrent()
{
    if (pendingCurrent.isNull())
        return;
    j.setCurrent(core::decodePath(pendingCurrent));
    pendingCurrent = QByteArray();
}

void FileJob::Runner::tick(qint64 items, qint64 bytes)
{
    j.m_counters.done += items;
    j.m_counters.bytesDone += bytes;
    if (j.m_progressHook)
        j.m_progressHook(j.progress());
}

FileAnswer FileJob::Runner::ask(const FileQuestion &q, std::optional<FileAnswer> &remembered)
{
    if (remembered)
        return *remembered;
    publishCurrent();
    FileAnswer a;
    if (j.m_asker) {
        a = j.m_asker(q);
    } else if (j.m_question.hasListener()) {
        const std::optional<FileAnswer> given = j.m_question.ask(q);
        a = given ? *given : FileAnswer{FileAnswer::Cancel, false};
    } else {
        a.choice = q.kind == FileQuestion::ConfirmDelete ? FileAnswer::No : FileAnswer::Skip;
    }
    if (j.isCancelled())
        a.choice = FileAnswer::Cancel;
    if (a.choice == FileAnswer::Cancel) {
        j.cancel();
        r.cancelled = true;
    } else if (a.forAll && a.choice != FileAnswer::Retry) {
        remembered = a;
    }
    return a;
}

void FileJob::Runner::failure(const QString &message)
{
    r.errors << message;
    j.addFailure();
}

bool FileJob::Runner::retryAfter(const QString &message)
{
    FileQuestion q;
    q.kind = FileQuestion::Error;
    q.message = message;
    publishCurrent();
    q.source = j.current();
    q.canRetry = true;
    const FileAnswer a = ask(q, errorAll);
    if (a.choice == FileAnswer::Retry)
        return true;
    if (a.choice != FileAnswer::Cancel)
        failure(message);
    return false;
}

void FileJob::Runner::report(const QString &message)
{
    failure(message);
    FileQuestion q;
    q.kind = FileQuestion::Error;
    q.message = message;
    publishCurrent();
    q.source = j.current();
    ask(q, errorAll);
}

void FileJob::Runner::fatal(const QString &message)
{
    r.errors << message;
    r.fatalError = message;
    stop = true;
}

// After leaving a folder: false while the way back up is there; else the job stops.
bool FileJob::Runner::lostWay(const FolderStack &stack, const QByteArray &path)
{
    if (!stack.lost())
        return false;
    fatal(QStringLiteral("The folder “%1” was moved while it was worked in; the work stopped there.")
              .arg(show(core::folderOf(path))));
    return true;
}

QString FileJob::Runner::failureText(const char *verb, const QByteArray &path, int e) const
{
    return QStringLiteral("Cannot %1 “%2”: %3.").arg(QLatin1String(verb), show(path), core::errnoText(e));
}

// A folder that cannot be read, or an entry that cannot be examined (in a folder that may be
// read but not searched): asked, Skip, Retry or Cancel; a skip counts as a failure.
core::FolderWalker::ErrorAction FileJob::Runner::askUnreachable(const core::FolderWalker::WalkError &err)
{
    FileQuestion q;
    q.kind = FileQuestion::UnreadableFolder;
    q.source = core::decodePath(err.path);
    q.sourceIsDir = !err.isEntry();
    q.message = (err.isEntry() ? QStringLiteral("“%1” cannot be read: %2.")
                               : QStringLiteral("The folder “%1” cannot be read: %2."))
                    .arg(show(err.path), core::errnoText(err.error));
    const FileAnswer a = ask(q, unreadableAll);
    if (a.choice == FileAnswer::Retry)
        return core::FolderWalker::Retry;
    if (a.choice == FileAnswer::Cancel)
        return core::FolderWalker::StopWalk;
    failure(q.message);
    return core::FolderWalker::SkipFolder;
}

// Reads the tree below `path` into `node`, counting items (and bytes of files).
bool FileJob::Runner::scan(const QByteArray &path, Node &node, bool countBytes)
{
    if (stopped())
        return false;
    if (::lstat(path.constData(), &node.st) != 0)
        return false;
    if (node.name.isEmpty())
        node.name = core::fileNameOf(path);
    j.m_counters.total += 1;
    if (S_ISREG(node.st.st_mode) && countBytes)
        j.m_counters.bytesTotal += node.st.st_size;
    if (!S_ISDIR(node.st.st_mode))
        return true;
    core::FolderWalker walker(path);
    walker.setCancelFlag(&j.cancelFlag());
    walker.setStartTag(&node);
    walker.setVisitor([&](const core::WalkEntry &e) {
        if (stopped())
            return core::FolderWalker::Stop;
        Node &child = store.emplace_back();
        child.name = e.rawName();
        child.st = *e.st;
        static_cast<Node *>(e.folderTag)->children.push_back(&child);
        j.m_counters.total += 1;
        if (S_ISREG(child.st.st_mode) && countBytes)
            j.m_counters.bytesTotal += child.st.st_size;
        if (e.isDir())
            e.tag = &child;
        return core::FolderWalker::Continue;
    });
    walker.setErrorHook([&](const core::FolderWalker::WalkError &err) {
        const core::FolderWalker::ErrorAction a = askUnreachable(err);
        if (a != core::FolderWalker::Retry) {
            // The folder that holds what was missed is never taken for copied or deleted.
            Node *holder = static_cast<Node *>(err.tag);
            if (err.isEntry())
                holder->complete = false;
            else
                holder->listed = false;
        }
        return a;
    });
    walker.run();
    return true;
}

bool FileJob::Runner::checkTargetFolder(const QByteArray &folder)
{
    struct stat st;
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fatal(QStringLiteral("The folder “%1” does not exist.").arg(show(folder)));
        return false;
    }
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        const int e = errno;
        fatal(e == EROFS
                  ? QStringLiteral("The folder “%1” is on a read-only volume: nothing can be written to it.")
                        .arg(show(folder))
                  : QStringLiteral("The folder “%1” is read-only: you do not have permission to change it.")
                        .arg(show(folder)));
        return false;
    }
    return true;
}

bool FileJob::Runner::intoItself(const QByteArray &src, const QByteArray &dst, const char *verb)
{
    const QByteArray s = canonical(src);
    const QByteArray parent = canonical(core::folderOf(dst));
    if (!isInside(parent, s))
        return false;
    report(QStringLiteral("The folder “%1” cannot be %2 into itself.").arg(show(src), QLatin1String(verb)));
    return true;
}

void FileJob::Runner::rollback()
{
    // Deepest first; a path may be longer than one call takes.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        const int dir = openFolderPath(core::folderOf(*it));
        if (dir < 0)
            continue;
        const QByteArray name = core::fileNameOf(*it);
        struct stat st;
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            ::unlinkat(dir, name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
        ::close(dir);
    }
    created.clear();
}

// Owner, group and permission bits of a new item (`fd` itself, or `name` in the folder `fd`).
// A move keeps owner and group where it may; a copy belongs to whoever copies. The
// set-user-ID and set-group-ID bits stay only where owner and group are the source's, as cp
// and mv do, so that a copy made as root never turns a user's program into a set-user-ID root
// one. The owner goes first: a change of owner clears those bits.
void FileJob::Runner::setOwnerAndMode(int fd, const char *name, const struct stat &src)
{
    auto chownTo = [&](uid_t uid, gid_t gid) {
        return name ? ::fchownat(fd, name, uid, gid, AT_SYMLINK_NOFOLLOW) : ::fchown(fd, uid, gid);
    };
    if (keepOwner && chownTo(src.st_uid, src.st_gid) != 0)
        chownTo(uid_t(-1), src.st_gid); // the group alone, where the owner may not be given away
    if (!name && !keepOwner && !(src.st_mode & (S_ISUID | S_ISGID))) {
        ::fchmod(fd, src.st_mode & 07777); // nothing to clear: no need to look at the owner
        return;
    }
    struct stat now;
    if ((name ? ::fstatat(fd, name, &now, AT_SYMLINK_NOFOLLOW) : ::fstat(fd, &now)) != 0 ||
        S_ISLNK(now.st_mode))
        return;
    mode_t mode = src.st_mode & 07777;
    if (now.st_uid != src.st_uid || now.st_gid != src.st_gid)
        mode &= ~mode_t(S_ISUID | S_ISGID);
    // File systems without Unix permissions (FAT) refuse: their files keep the mount's mode.
    if (name)
        ::fchmodat(fd, name, mode, 0);
    else
        ::fchmod(fd, mode);
}

// `dst` is a path; `dir` the open folder that holds it, or AT_FDCWD.
FileJob::Runner::Resolve FileJob::Runner::resolveConflict(int dir, const QByteArray &src,
                                                          const struct stat &sst, QByteArray &dst,
                                                          bool &replace)
{
    replace = false;
    auto atName = [&] { return dir == AT_FDCWD ? dst : core::fileNameOf(dst); };
    auto otherName = [&](bool isDir) {
        const QString name =
            freeName(core::decodePath(core::fileNameOf(dst)), isDir, [&](const QByteArray &candidate) {
                struct stat st;
                return ::fstatat(
                           dir,
                           (dir == AT_FDCWD ? core::joinPath(core::folderOf(dst), candidate) : candidate)
                               .constData(),
                           &st, AT_SYMLINK_NOFOLLOW) == 0;
            });
        return core::joinPath(core::folderOf(dst), core::encodePath(name));
    };
    struct stat dstSt;
    while (::fstatat(dir, atName().constData(), &dstSt, AT_SYMLINK_NOFOLLOW) == 0) {
        const bool srcDir = S_ISDIR(sst.st_mode), dstDir = S_ISDIR(dstSt.st_mode);
        if (src == dst) {
            // A copy onto itself can only mean a second copy beside it.
            dst = otherName(srcDir);
            continue;
        }
        FileQuestion q;
        q.kind = FileQuestion::Conflict;
        q.source = core::decodePath(src);
        q.target = core::decodePath(dst);
        q.sourceIsDir = srcDir;
        q.targetIsDir = dstDir;
        q.sourceSize = sst.st_size;
        q.targetSize = dstSt.st_size;
        q.sourceMTime = mtimeMs(sst);
        q.targetMTime = mtimeMs(dstSt);
        q.message = srcDir && dstDir
                        ? QStringLiteral("A folder named “%1” already exists in “%2”. Replace merges the two "
                                         "folders; files with the same names are asked about one by one.")
                              .arg(show(core::fileNameOf(dst)), show(core::folderOf(dst)))
                        : QStringLiteral("An item named “%1” already exists in “%2”.")
                              .arg(show(core::fileNameOf(dst)), show(core::folderOf(dst)));
        const FileAnswer a = ask(q, conflictAll);
        switch (a.choice) {
        case FileAnswer::Replace:
            replacedHere = true;
            if (srcDir && dstDir)
                return Resolve::Merge;
            if (srcDir != dstDir) {
                report(QStringLiteral("Cannot replace “%1”: a folder and a file cannot replace each other.")
                           .arg(show(dst)));
                return Resolve::Skip;
            }
            replace = true;
            return Resolve::Proceed;
        case FileAnswer::KeepBoth:
            dst = otherName(srcDir);
            continue;
        default:
            return Resolve::Skip;
        }
    }
    return Resolve::Proceed;
}

// Copies the data of `in` to `out`; `ticked` gets the bytes counted as done, which the caller
// takes back when the copy fails. Only the job's thread calls the progress hook.
bool FileJob::Runner::copyData(CopyContext &c, int in, int out, const struct stat &st, dev_t outDev,
                               bool jobThread, qint64 *ticked, int *err)
{
    auto done = [&](qint64 bytes) {
        *ticked += bytes;
        if (jobThread)
            tick(0, bytes);
        else
            j.m_counters.bytesDone += bytes;
    };
    const auto devs = std::make_pair(st.st_dev, outDev);
    qint64 left = st.st_size;
    // A shared copy where the file system offers it (btrfs, XFS): no data is written.
    if (left > 0 && !c.noClone.count(devs)) {
        if (::ioctl(out, FICLONE, in) == 0) {
            done(left);
            return true;
        }
        c.noClone.insert(devs);
    }
    bool useRange = !c.noCopyRange.count(devs);
    qint64 copied = 0;
    for (;;) {
        if (stopped())
            return false;
        ssize_t n;
        // A file that fits in one call is asked for whole and one byte more: a shorter answer
        // of its full size is its end, and no call is left to find it.
        const qint64 ask = left >= 0 && left < kChunk ? left + 1 : kChunk;
        if (useRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(ask), 0);
            if (n < 0 && copied == 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                 errno == EBADF || errno == EPERM)) {
                c.noCopyRange.insert(devs);
                useRange = false;
                continue;
            }
        } else {
            if (c.buffer.empty())
                c.buffer.resize(kBuffer);
            n = ::read(in, c.buffer.data(), c.buffer.size());
            if (n > 0) {
                ssize_t written = 0;
                while (written < n) {
                    const ssize_t w = ::write(out, c.buffer.data() + written, size_t(n - written));
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        *err = errno;
                        return false;
                    }
                    written += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        if (n == 0)
            return true; // end of the source (which may have grown or shrunk meanwhile)
        copied += n;
        done(std::min<qint64>(n, std::max<qint64>(left, 0)));
        left -= n;
        if (useRange && left == 0 && n < ask)
            return true;
    }
}

// Makes the copy of the regular file `srcName` (in `srcDir`) in the folder `dir`, complete
// with owner, mode and times, but not yet under its name: 0, or the errno value with nothing
// left behind. Safe on any thread: it asks nothing.
int FileJob::Runner::makeFile(CopyContext &c, int srcDir, const char *srcName, const struct stat &st, int dir,
                              dev_t dirDev, const QByteArray &name, bool durable, bool jobThread,
                              qint64 *ticked, MadeFile &made)
{
    const int in = ::openat(srcDir, srcName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return errno;
    int out = -1;
    if (st.st_size < kSmallFile && j.m_unnamedFiles && !c.noTmpfile.count(dirDev)) {
        // Unnamed until it is whole: a cancel or a failure leaves nothing to remove.
        out = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (out < 0) {
            const int e = errno;
            if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL && e != ENOSYS) {
                ::close(in);
                return e;
            }
            c.noTmpfile.insert(dirDev); // a file system without them: partial names
        }
    }
    if (out < 0) {
        out = core::openPartialFile(dir, name, 0600, &made.temp);
        if (out < 0) {
            const int e = errno;
            ::close(in);
            return e;
        }
    }
    made.fd = out;
    int err = 0;
    bool ok = copyData(c, in, out, st, dirDev, jobThread, ticked, &err);
    ::close(in);
    if (ok && (durable || j.m_syncEachFile) && ::fdatasync(out) != 0) {
        err = errno;
        ok = false;
    }
    if (ok && durable) {
        // A move deletes its source afterwards: the copy must be whole.
        struct stat now;
        if (::fstat(out, &now) != 0 || now.st_size != st.st_size) {
            err = EIO;
            ok = false;
        }
    }
    if (ok) {
        setOwnerAndMode(out, nullptr, st);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (ok && !made.unnamed()) {
        made.fd = -1;
        if (::close(out) != 0) {
            err = errno;
            ok = false;
        }
    }
    if (!ok) {
        if (made.fd >= 0)
            ::close(made.fd);
        if (!made.temp.isEmpty())
            ::unlinkat(dir, made.temp.constData(), 0);
        made = MadeFile();
        return err ? err : EINTR;
    }
    return 0;
}

// Gives what makeFile made the name `name`: 0, EEXIST when the name is taken (and not to be
// replaced; `made` stays for another name), or another errno value.
int FileJob::Runner::placeMade(CopyContext &c, MadeFile &made, int dir, const QByteArray &name, bool replace)
{
    if (made.unnamed()) {
        if (replace) {
            // Named beside the target first, then renamed over it in one step.
            const int e = core::createPartial(name, &made.temp, [&](const char *candidate) {
                return linkUnnamed(made.fd, dir, candidate, c.linkViaProc);
            });
            if (e != 0)
                return e;
            ::close(made.fd);
            made.fd = -1;
        } else {
            const int e = linkUnnamed(made.fd, dir, name.constData(), c.linkViaProc);
            if (e != 0)
                return e;
            const int fd = std::exchange(made.fd, -1);
            if (::close(fd) != 0) {
                const int closeError = errno;
                ::unlinkat(dir, name.constData(), 0); // never a partial under the final name
                return closeError;
            }
            return 0;
        }
    }
    const int e = replace ? (::renameat(dir, made.temp.constData(), dir, name.constData()) == 0 ? 0 : errno)
                          : core::renameNoReplaceAt(dir, made.temp.constData(), dir, name.constData());
    if (e == 0)
        made.temp.clear();
    return e;
}

// Gives the copy `made` (in the target folder) the name of `dst`, never replacing an item
// that appeared meanwhile unless the user says so. *redo: an unnamed file could not be named
// here (no /proc); it is dropped and the copy must be made again under a partial name.
FileJob::Runner::Outcome FileJob::Runner::placeTemp(MadeFile &made, const QByteArray &src,
                                                    const struct stat &st, QByteArray &dst, bool replace,
                                                    bool *redo)
{
    for (;;) {
        const int dir = dstDirs.fd();
        const QByteArray name = core::fileNameOf(dst);
        const int e = placeMade(copying, made, dir, name, replace);
        if (e == 0) {
            if (!replace)
                created.push_back(dst);
            return Outcome::Done;
        }
        if (e != EEXIST) {
            const bool unnamed = made.unnamed();
            discardMade(made, dir);
            if (unnamed && e == ENOENT) {
                copying.noTmpfile.insert(dstDirs.dev());
                *redo = true;
                return Outcome::Failed;
            }
            if (isFatal(e)) {
                fatal(failureText("copy", src, e));
                return Outcome::Stopped;
            }
            report(failureText("copy", src, e));
            return Outcome::Failed;
        }
        // The name was taken while we copied: ask, never overwrite.
        const Resolve how = resolveConflict(dir, src, st, dst, replace);
        if (how != Resolve::Proceed || stopped()) {
            discardMade(made, dir);
            return stopped() ? Outcome::Stopped : Outcome::Skipped;
        }
    }
}

// Copies the file, link or pipe `src` (in srcDirs' folder) to `dstIn` (in dstDirs' folder).
FileJob::Runner::Outcome FileJob::Runner::copyFile(const QByteArray &src, const struct stat &st,
                                                   const QByteArray &dstIn, bool mayExist, bool durable,
                                                   QByteArray *placed)
{
    QByteArray dst = dstIn;
    bool replace = false;
    if (mayExist && resolveConflict(dstDirs.fd(), src, st, dst, replace) == Resolve::Skip)
        return stopped() ? Outcome::Stopped : Outcome::Skipped;
    if (stopped())
        return Outcome::Stopped;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        report(QStringLiteral("“%1” is a device or socket and was not copied.").arg(show(src)));
        return Outcome::Failed;
    }
    const QByteArray srcName = core::fileNameOf(src);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    for (;;) {
        const int srcDir = srcDirs.fd(), dir = dstDirs.fd();
        const QByteArray name = core::fileNameOf(dst);
        qint64 ticked = 0;
        int err = 0;
        MadeFile made;
        bool ok = false;
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(srcDir, srcName.constData(), target.data(), size_t(target.size()));
            if (n >= 0) {
                target.truncate(n);
                err = core::createPartial(name, &made.temp, [&](const char *candidate) {
                    return ::symlinkat(target.constData(), dir, candidate) == 0 ? 0 : errno;
                });
                ok = err == 0;
                if (ok) {
                    if (keepOwner)
                        setOwnerAndMode(dir, made.temp.constData(), st);
                    ::utimensat(dir, made.temp.constData(), times, AT_SYMLINK_NOFOLLOW);
                }
            } else {
                err = errno;
            }
        } else if (S_ISFIFO(st.st_mode)) {
            err = core::createPartial(name, &made.temp, [&](const char *candidate) {
                return ::mkfifoat(dir, candidate, 0600) == 0 ? 0 : errno;
            });
            ok = err == 0;
            if (ok) {
                setOwnerAndMode(dir, made.temp.constData(), st);
                ::utimensat(dir, made.temp.constData(), times, AT_SYMLINK_NOFOLLOW);
            }
        } else {
            err = makeFile(copying, srcDir, srcName.constData(), st, dir, dstDirs.dev(), name, durable, true,
                           &ticked, made);
            ok = err == 0;
        }
        if (ok && !stopped()) {
            bool redo = false;
            const Outcome o = placeTemp(made, src, st, dst, replace, &redo);
            if (o == Outcome::Done) {
                tick(1, 0);
                if (placed)
                    *placed = dst;
            }
            if (redo) {
                j.m_counters.bytesDone -= ticked;
                continue;
            }
            return o;
        }
        discardMade(made, dir);
        j.m_counters.bytesDone -= ticked;
        if (stopped())
            return Outcome::Stopped;
        if (isFatal(err)) {
            fatal(err == ENOSPC || err == EDQUOT
                      ? QStringLiteral("There is not enough free space to copy “%1” into “%2”. Nothing was "
                                       "lost: free some space and try again.")
                            .arg(show(src), show(core::folderOf(dst)))
                      : failureText("copy", src, err));
            return Outcome::Stopped;
        }
        if (!retryAfter(failureText("copy", src, err)))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
    }
}

// The small regular files of a folder the copy has just made (so no name in it can be taken
// but by a race), copied by two threads before the folder's items are copied one by one in
// their order. Nothing here asks: a file that fails is left, with nothing made, for the
// one-by-one pass, which copies it again and asks as it always did, in the same order.
void FileJob::Runner::copySmallFiles(const QByteArray &src, const QByteArray &dst, Node &node, bool durable)
{
    std::vector<Node *> files;
    for (Node *child : node.children)
        if (S_ISREG(child->st.st_mode) && child->st.st_size < kSmallFile)
            files.push_back(child);
    if (files.size() < kParallelFiles || stopped())
        return;
    const int srcDir = srcDirs.fd(), dir = dstDirs.fd();
    const dev_t dev = dstDirs.dev();
    std::atomic<size_t> next{0};
    std::atomic<bool> halt{false};
    auto work = [&](CopyContext &c, bool jobThread, std::vector<Node *> &placedHere) {
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            if (stopped() || halt.load(std::memory_order_relaxed))
                return;
            Node *f = files[i];
            if (jobThread)
                setCurrent(core::joinPath(src, f->name));
            MadeFile made;
            qint64 ticked = 0;
            int e = makeFile(c, srcDir, f->name.constData(), f->st, dir, dev, f->name, durable, jobThread,
                             &ticked, made);
            if (e == 0)
                e = stopped() ? ECANCELED : placeMade(c, made, dir, f->name, false);
            if (e != 0) {
                discardMade(made, dir);
                j.m_counters.bytesDone -= ticked;
                if (isFatal(e))
                    halt.store(true, std::memory_order_relaxed);
                continue;
            }
            f->done = true;
            placedHere.push_back(f);
            if (jobThread)
                tick(1, 0);
            else
                j.m_counters.done += 1;
        }
    };
    std::vector<Node *> mine, theirs;
    std::thread helper(work, std::ref(helperCopying), false, std::ref(theirs));
    work(copying, true, mine);
    helper.join();
    for (const std::vector<Node *> *list : {&mine, &theirs})
        for (const Node *f : *list)
            created.push_back(core::joinPath(dst, f->name));
}

// Copies `node` (at `src`, in srcDirs' folder) to `dstIn` (in dstDirs' folder); `placed` gets
// the target it made or merged into (a new name when the user chose to keep both).
FileJob::Runner::Outcome FileJob::Runner::copyNode(const QByteArray &src, Node &node, const QByteArray &dstIn,
                                                   bool mayExist, bool durable, QByteArray *placed)
{
    if (stopped())
        return Outcome::Stopped;
    setCurrent(src);
    if (!S_ISDIR(node.st.st_mode)) {
        const Outcome o = copyFile(src, node.st, dstIn, mayExist, durable, placed);
        node.done = o == Outcome::Done;
        return o;
    }
    if (!node.listed)
        return Outcome::Skipped; // asked and counted when it could not be read
    QByteArray dst = dstIn;
    bool replace = false;
    Resolve how = mayExist ? resolveConflict(dstDirs.fd(), src, node.st, dst, replace) : Resolve::Proceed;
    if (stopped())
        return Outcome::Stopped;
    if (how == Resolve::Skip)
        return Outcome::Skipped;
    bool made = false;
    if (how == Resolve::Proceed) {
        for (;;) {
            if (::mkdirat(dstDirs.fd(), core::fileNameOf(dst).constData(), 0700) == 0) {
                made = true;
                created.push_back(dst);
                break;
            }
            const int e = errno;
            if (e == EEXIST) {
                how = resolveConflict(dstDirs.fd(), src, node.st, dst, replace);
                if (stopped())
                    return Outcome::Stopped;
                if (how == Resolve::Skip)
                    return Outcome::Skipped;
                if (how == Resolve::Merge)
                    break;
                continue;
            }
            if (isFatal(e)) {
                fatal(failureText("create the folder", dst, e));
                return Outcome::Stopped;
            }
            if (!retryAfter(failureText("create the folder", dst, e)))
                return stopped() ? Outcome::Stopped : Outcome::Failed;
        }
    }
    if (placed)
        *placed = dst;
    // Into both folders: the children are copied relative to them.
    for (;;) {
        if (srcDirs.enter(node.name.constData(), &node.st)) {
            if (dstDirs.enter(core::fileNameOf(dst).constData()))
                break;
            const int e = errno;
            srcDirs.leave();
            if (lostWay(srcDirs, src))
                return Outcome::Stopped;
            if (!retryAfter(failureText("open the folder", dst, e)))
                return stopped() ? Outcome::Stopped : Outcome::Failed;
            continue;
        }
        if (!retryAfter(failureText("open the folder", src, errno)))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
    }
    bool all = true;
    Outcome o = Outcome::Done;
    if (made)
        copySmallFiles(src, dst, node, durable);
    for (Node *child : node.children) {
        if (child->done)
            continue; // copied with the folder's small files
        o = copyNode(core::joinPath(src, child->name), *child, core::joinPath(dst, child->name), !made,
                     durable, nullptr);
        if (o == Outcome::Stopped)
            break;
        all = all && o == Outcome::Done;
    }
    if (made && o != Outcome::Stopped) {
        // Set last: creating the children changed the folder's time.
        setOwnerAndMode(dstDirs.fd(), nullptr, node.st);
        const struct timespec times[2] = {node.st.st_atim, node.st.st_mtim};
        ::futimens(dstDirs.fd(), times);
    }
    srcDirs.leave();
    dstDirs.leave();
    if (lostWay(srcDirs, src) || lostWay(dstDirs, dst) || o == Outcome::Stopped)
        return Outcome::Stopped;
    tick(1, 0);
    // What could not be examined stays missing here: the folder is no complete copy.
    node.done = all && node.complete;
    return node.done ? Outcome::Done : Outcome::Failed;
}

// One top-level item: its source and target folders opened, a partial copy taken back when
// the job stops (cancel, a full disk), what reached the target whole removed from the source
// of a move.
FileJob::Runner::Outcome FileJob::Runner::copyTop(const QByteArray &src, Node &node, const QByteArray &dst,
                                                  bool move, bool top)
{
    for (;;) {
        if (srcDirs.open(core::folderOf(src)) && dstDirs.open(core::folderOf(dst)))
            break;
        if (!retryAfter(failureText(move ? "move" : "copy", src, errno)))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
    }
    created.clear();
    QByteArray placed;
    const Outcome o = copyNode(src, node, dst, true, move, &placed);
    srcDirs.close();
    dstDirs.close();
    if (o == Outcome::Stopped) {
        rollback(); // the source is whole: no partial item is left behind
        return o;
    }
    created.clear();
    if (top && o == Outcome::Done)
        r.created << core::decodePath(placed);
    else if (top && !placed.isEmpty())
        r.incomplete << core::decodePath(placed);
    // Only what reached the target whole leaves the source.
    if (move && delDirs.open(core::folderOf(src))) {
        removeCopied(src, node);
        delDirs.close();
    }
    return o;
}

// Removes from the source of a move what was copied completely (in delDirs' folder).
void FileJob::Runner::removeCopied(const QByteArray &src, const Node &node)
{
    if (S_ISDIR(node.st.st_mode)) {
        if (!node.children.empty() && delDirs.enter(node.name.constData(), &node.st)) {
            for (const Node *child : node.children)
                removeCopied(core::joinPath(src, child->name), *child);
            delDirs.leave();
            if (lostWay(delDirs, src))
                return;
        }
        if (node.done) // stays when anything new appeared in it meanwhile
            ::unlinkat(delDirs.fd(), node.name.constData(), AT_REMOVEDIR);
    } else if (node.done) {
        ::unlinkat(delDirs.fd(), node.name.constData(), 0);
    }
}

FileJob::Runner::Outcome FileJob::Runner::moveItem(const QByteArray &src, const QByteArray &dstIn, bool top)
{
    if (stopped())
        return Outcome::Stopped;
    setCurrent(src);
    QByteArray dst = dstIn;
    if (src == dst) {
        tick(1, 0);
        return Outcome::Done;
    }
    for (;;) {
        int e = core::renameNoReplace(src, dst);
        if (e == 0) {
            if (top)
                r.created << core::decodePath(dst);
            tick(1, 0);
            return Outcome::Done;
        }
        if (e == EXDEV) {
            Node node;
            if (!scan(src, node, false))
                return stopped() ? Outcome::Stopped : Outcome::Failed;
            return copyTop(src, node, dst, true, top);
        }
        if (e == EEXIST || e == ENOTEMPTY) {
            struct stat sst;
            if (::lstat(src.constData(), &sst) != 0)
                return Outcome::Failed;
            bool replace = false;
            const Resolve how = resolveConflict(AT_FDCWD, src, sst, dst, replace);
            if (stopped())
                return Outcome::Stopped;
            if (how == Resolve::Skip)
                return Outcome::Skipped;
            if (how == Resolve::Merge) {
                QList<QByteArray> names;
                core::FolderWalker list(src);
                list.setMaxDepth(1);
                list.setVisitor([&](const core::WalkEntry &e) {
                    names << e.rawName();
                    return core::FolderWalker::Continue;
                });
                list.setErrorHook(
                    [&](const core::FolderWalker::WalkError &err) { return askUnreachable(err); });
                list.run();
                if (stopped())
                    return Outcome::Stopped;
                // What could not be examined is not moved: the folder stays.
                bool all = !list.incomplete();
                for (const QByteArray &n : names) {
                    const Outcome o = moveItem(core::joinPath(src, n), core::joinPath(dst, n), false);
                    if (o == Outcome::Stopped)
                        return o;
                    all = all && o == Outcome::Done;
                }
                if (all)
                    ::rmdir(src.constData());
                if (top)
                    (all ? r.created : r.incomplete) << core::decodePath(dst);
                tick(1, 0);
                return all ? Outcome::Done : Outcome::Failed;
            }
            if (replace) {
                if (::rename(src.constData(), dst.constData()) == 0) {
                    if (top)
                        r.created << core::decodePath(dst);
                    tick(1, 0);
                    return Outcome::Done;
                }
                e = errno;
                if (e == EXDEV)
                    continue;
            } else {
                continue; // a new name was chosen
            }
        }
        if (isFatal(e)) {
            fatal(failureText("move", src, e));
            return Outcome::Stopped;
        }
        if (!retryAfter(failureText("move", src, e)))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
    }
}

FileJob::Runner::Outcome FileJob::Runner::deleteTop(const QByteArray &path, const Node &node)
{
    for (;;) {
        if (delDirs.open(core::folderOf(path)))
            break;
        if (!retryAfter(failureText("delete", path, errno)))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
    }
    const Outcome o = deleteTree(path, node);
    delDirs.close();
    return o;
}

// Deletes `node` (at `path`, in delDirs' folder) and everything below it.
FileJob::Runner::Outcome FileJob::Runner::deleteTree(const QByteArray &path, const Node &node)
{
    if (stopped())
        return Outcome::Stopped;
    setCurrent(path);
    const bool isDir = S_ISDIR(node.st.st_mode);
    bool all = node.listed && node.complete;
    if (isDir && !node.children.empty()) {
        for (;;) {
            if (delDirs.enter(node.name.constData(), &node.st))
                break;
            if (errno == ENOENT)
                return Outcome::Done; // gone meanwhile
            if (!retryAfter(failureText("delete", path, errno)))
                return stopped() ? Outcome::Stopped : Outcome::Failed;
        }
        Outcome o = Outcome::Done;
        for (const Node *child : node.children) {
            o = deleteTree(core::joinPath(path, child->name), *child);
            if (o == Outcome::Stopped)
                break;
            all = all && o == Outcome::Done;
        }
        delDirs.leave();
        if (lostWay(delDirs, path) || o == Outcome::Stopped)
            return Outcome::Stopped;
    }
    if (!all)
        return Outcome::Failed; // a folder keeps what could not be deleted, and so stays
    for (;;) {
        if (::unlinkat(delDirs.fd(), node.name.constData(), isDir ? AT_REMOVEDIR : 0) == 0 ||
            errno == ENOENT) {
            tick(1, 0);
            return Outcome::Done;
        }
        if (!retryAfter(failureText("delete", path, errno)))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
    }
}

// From this many items on, two threads move them to the trash (creating the records costs
// more than the renames themselves).
static constexpr size_t ParallelTrashItems = 256;

void FileJob::Runner::trashInParallel(const std::vector<QByteArray> &paths, std::vector<char> &done,
                                      std::vector<desktop::TrashEntry> &entries)
{
    // Each trashed name is reserved by an exclusive create of its record, so two threads
    // never collide; an item that fails here is left for the one-by-one pass and its
    // questions. Only this thread reports progress.
    std::atomic<qint64> otherDone{0};
    auto work = [&](desktop::Trash &t, size_t first, bool reporting) {
        for (size_t i = first; i < paths.size(); i += 2) {
            if (stopped())
                return;
            if (reporting)
                setCurrent(paths[i]);
            QString why;
            bool noTrash = false;
            desktop::TrashEntry e = t.moveToTrash(core::decodePath(paths[i]), &why, &noTrash);
            if (e.name.isEmpty())
                continue;
            entries[i] = std::move(e);
            done[i] = 1;
            if (reporting)
                tick(1, 0);
            else
                ++otherDone;
        }
    };
    desktop::Trash second(j.m_homeTrash);
    std::thread helper(work, std::ref(second), size_t(1), false);
    work(trash, 0, true);
    helper.join();
    tick(otherDone.load(), 0);
}

FileJob::Runner::Outcome FileJob::Runner::trashItem(const QByteArray &path, desktop::TrashEntry *entry)
{
    setCurrent(path);
    const QString path16 = core::decodePath(path);
    for (;;) {
        QString why;
        bool noTrash = false;
        const desktop::TrashEntry e = trash.moveToTrash(path16, &why, &noTrash);
        if (!e.name.isEmpty()) {
            *entry = e;
            tick(1, 0);
            return Outcome::Done;
        }
        if (!noTrash) {
            if (retryAfter(QStringLiteral("Cannot move “%1” to the trash: %2.").arg(show(path), why)))
                continue;
            return stopped() ? Outcome::Stopped : Outcome::Failed;
        }
        FileQuestion q;
        q.kind = FileQuestion::NoTrash;
        q.source = path16;
        q.sourceIsDir = isDirectory(path);
        q.message =
            QStringLiteral("“%1” cannot be moved to the trash (%2). Do you want to delete it for good?")
                .arg(show(path), why);
        const FileAnswer a = ask(q, noTrashAll);
        if (a.choice == FileAnswer::Cancel)
            return Outcome::Stopped;
        if (a.choice != FileAnswer::Yes) {
            // Not deleted for good as asked, and not in the trash either: not done.
            failure(QStringLiteral("“%1” cannot be moved to the trash (%2).").arg(show(path), why));
            return Outcome::Skipped;
        }
        Node node;
        scan(path, node, false);
        j.m_counters.total -= 1; // the scan counted the item itself again
        return deleteTop(path, node);
    }
}

void FileJob::Runner::doCopyOrMove(bool move)
{
    // Where each item goes, and whether a move stays on its volume (a rename).
    struct Plan
    {
        QByteArray src, dst;
        bool rename = false;
        Node node;
    };
    std::vector<Plan> plans;
    QList<QByteArray> folders;
    for (const FileJobItem &item : j.m_items) {
        Plan p;
        p.src = clean(core::encodePath(item.source));
        p.dst = clean(core::encodePath(item.target));
        const QByteArray folder = core::folderOf(p.dst);
        if (!folders.contains(folder)) {
            if (!checkTargetFolder(folder))
                return;
            folders << folder;
        }
        struct stat sst, fst;
        if (::lstat(p.src.constData(), &sst) != 0) {
            report(failureText(move ? "move" : "copy", p.src, errno));
            continue;
        }
        if (S_ISDIR(sst.st_mode) && !(move && p.src == p.dst) &&
            intoItself(p.src, p.dst, move ? "moved" : "copied"))
            continue;
        p.rename = move && ::stat(folder.constData(), &fst) == 0 && fst.st_dev == sst.st_dev;
        if (p.rename) {
            j.m_counters.total += 1;
        } else {
            p.node.name = core::fileNameOf(p.src);
            scan(p.src, p.node, true);
            if (stopped())
                return;
        }
        plans.push_back(std::move(p));
    }
    for (Plan &p : plans) {
        if (stopped())
            return;
        replacedHere = false;
        const qsizetype before = r.created.size();
        if (p.rename)
            moveItem(p.src, p.dst, true);
        else if (copyTop(p.src, p.node, p.dst, move, true) == Outcome::Stopped)
            return;
        // Only an item that arrived whole is a finished step.
        if (r.created.size() > before)
            record(move ? UndoKind::Move : UndoKind::Copy, p.src, core::encodePath(r.created.last()));
    }
}

FileJobResult FileJob::Runner::run()
{
    j.begin();
    j.m_startMs = QDateTime::currentMSecsSinceEpoch();
    const FileOp op = j.m_op;
    if ((op == FileOp::Trash || op == FileOp::Delete) && j.m_confirm && !j.m_items.isEmpty()) {
        FileQuestion q;
        q.kind = FileQuestion::ConfirmDelete;
        q.count = int(j.m_items.size());
        const QString one =
            j.m_items.size() == 1 ? show(clean(core::encodePath(j.m_items.first().source))) : QString();
        if (op == FileOp::Trash)
            q.message = q.count == 1
                            ? QStringLiteral("Do you want to move “%1” to the trash?").arg(one)
                            : QStringLiteral("Do you want to move these %1 items to the trash?").arg(q.count);
        else
            q.message =
                q.count == 1
                    ? QStringLiteral("Do you want to delete “%1” for good? It cannot be restored.").arg(one)
                    : QStringLiteral(
                          "Do you want to delete these %1 items for good? They cannot be restored.")
                          .arg(q.count);
        q.source = j.m_items.size() == 1 ? j.m_items.first().source : QString();
        std::optional<FileAnswer> none;
        const FileAnswer a = ask(q, none);
        if (a.choice != FileAnswer::Yes) {
            j.cancel(); // nothing was done: the job ends cancelled
            r.cancelled = true;
            return r;
        }
    }

    switch (op) {
    case FileOp::Copy:
    case FileOp::Move:
        doCopyOrMove(op == FileOp::Move);
        break;
    case FileOp::Trash: {
        j.m_counters.total = j.m_items.size();
        std::vector<QByteArray> paths;
        paths.reserve(size_t(j.m_items.size()));
        for (const FileJobItem &item : j.m_items)
            paths.push_back(clean(core::encodePath(item.source)));
        std::vector<char> done(paths.size(), 0);
        std::vector<desktop::TrashEntry> entries(paths.size());
        if (paths.size() >= ParallelTrashItems)
            trashInParallel(paths, done, entries);
        // One by one, with their questions: everything the parallel pass did not move.
        for (size_t i = 0; i < paths.size(); ++i)
            if (!done[i] && trashItem(paths[i], &entries[i]) == Outcome::Stopped)
                break;
        // In the order asked, each by its exact entry (never found again by path and date). The
        // identities are read on two threads when the moves were: one statx per item would
        // otherwise add a fifth to trashing many small files.
        std::vector<UndoStep> steps(paths.size());
        auto readSteps = [&](size_t first, size_t stride) {
            for (size_t i = first; i < paths.size(); i += stride) {
                const desktop::TrashEntry &e = entries[i];
                if (e.name.isEmpty())
                    continue;
                steps[i] = UndoStep::after(UndoKind::Trash, paths[i], core::encodePath(e.filesPath()));
                steps[i].trashDir = core::encodePath(e.trashDir);
                steps[i].trashName = core::encodePath(e.name);
            }
        };
        if (paths.size() >= ParallelTrashItems) {
            std::thread helper(readSteps, size_t(1), size_t(2));
            readSteps(0, 2);
            helper.join();
        } else {
            readSteps(0, 1);
        }
        r.undo.steps.reserve(qsizetype(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
            if (!entries[i].name.isEmpty())
                r.undo.steps << std::move(steps[i]);
        break;
    }
    case FileOp::Delete: {
        std::vector<std::pair<QByteArray, Node>> nodes;
        for (const FileJobItem &item : j.m_items) {
            const QByteArray p = clean(core::encodePath(item.source));
            Node node;
            if (scan(p, node, false))
                nodes.emplace_back(p, std::move(node));
            else if (!stopped())
                report(failureText("delete", p, errno));
        }
        for (const auto &[p, node] : nodes)
            if (deleteTop(p, node) == Outcome::Stopped)
                break;
        break;
    }
    case FileOp::Rename:
        j.m_counters.total = j.m_items.size();
        for (const FileJobItem &item : j.m_items) {
            const QByteArray src = clean(core::encodePath(item.source)),
                             dst = clean(core::encodePath(item.target));
            const QByteArray name = core::fileNameOf(dst);
            setCurrent(src);
            if (name.isEmpty() || name == "." || name == "..") {
                report(QStringLiteral("“%1” is not a valid name.").arg(show(name)));
                continue;
            }
            if (src == dst) {
                tick(1, 0);
                continue;
            }
            const int e = core::renameNoReplace(src, dst);
            if (e == 0) {
                r.created << core::decodePath(dst);
                replacedHere = false;
                record(UndoKind::Rename, src, dst);
                tick(1, 0);
                continue;
            }
            report((e == EEXIST || e == ENOTEMPTY
                        ? QStringLiteral("Cannot rename “%1” to “%2”: an item with that name already exists.")
                              .arg(show(core::fileNameOf(src)), show(name))
                        : QStringLiteral("Cannot rename “%1” to “%2”: %3.")
                              .arg(show(core::fileNameOf(src)), show(name), core::errnoText(e))));
        }
        break;
    case FileOp::Link:
    case FileOp::NewFolder:
        j.m_counters.total = j.m_items.size();
        for (const FileJobItem &item : j.m_items) {
            QByteArray dst = clean(core::encodePath(item.target));
            setCurrent(dst);
            if (!checkTargetFolder(core::folderOf(dst)))
                break;
            if (op == FileOp::Link) {
                // A link's name is made up for the user: a taken one gets the next free number.
                const QByteArray target = core::encodePath(item.source);
                int rc;
                while ((rc = ::symlink(target.constData(), dst.constData())) != 0 && errno == EEXIST)
                    dst = core::joinPath(
                        core::folderOf(dst),
                        core::encodePath(keepBothName(core::decodePath(core::folderOf(dst)),
                                                      core::decodePath(core::fileNameOf(dst)), false)));
                if (rc != 0) {
                    report(failureText("create the link", dst, errno));
                    continue;
                }
            } else if (::mkdir(dst.constData(), 0777) != 0) {
                const int e = errno;
                report((e == EEXIST ? QStringLiteral("Cannot create the folder “%1”: an item with that name "
                                                     "already exists.")
                                          .arg(show(core::fileNameOf(dst)))
                                    : failureText("create the folder", dst, e)));
                continue;
            }
            r.created << core::decodePath(dst);
            replacedHere = false;
            if (op == FileOp::Link)
                record(UndoKind::Link, core::encodePath(item.source), dst);
            else
                record(UndoKind::NewFolder, QByteArray(), dst);
            tick(1, 0);
        }
        break;
    }
    if (!r.undo.isEmpty())
        r.undo.kind = r.undo.steps.first().kind;
    return r;
}

// One finished step, with the identity of what it made read now.
void FileJob::Runner::record(UndoKind kind, const QByteArray &source, const QByteArray &target)
{
    UndoStep step = UndoStep::after(kind, source, target);
    if (!step.identity.exists())
        return; // gone at once: nothing to take back
    if (replacedHere)
        step.undoable = false;
    r.undo.steps << step;
}

FileJob::FileJob(FileOp op, QList<FileJobItem> items) : m_op(op), m_items(std::move(items)) {}

QList<FileJobItem> FileJob::intoFolder(const QStringList &sources, const QString &folder)
{
    QList<FileJobItem> items;
    const QByteArray f = clean(core::encodePath(folder));
    for (const QString &s : sources)
        items << FileJobItem{
            s, core::decodePath(core::joinPath(f, core::fileNameOf(clean(core::encodePath(s)))))};
    return items;
}

QList<FileJobItem> FileJob::itemsOf(const QStringList &paths)
{
    QList<FileJobItem> items;
    for (const QString &p : paths)
        items << FileJobItem{p, QString()};
    return items;
}

FileJobResult FileJob::run()
{
    Runner runner(*this);
    FileJobResult r = runner.run();
    r.state = finish(r.fatalError);
    r.ok = r.state == Finished;
    r.cancelled = r.state == Cancelled;
    r.failures = failures();
    return r;
}

FileProgress FileJob::progress() const
{
    FileProgress p;
    p.itemsDone = m_counters.done.load();
    p.itemsTotal = m_counters.total.load();
    p.bytesDone = m_counters.bytesDone.load();
    p.bytesTotal = m_counters.bytesTotal.load();
    const qint64 start = m_startMs.load();
    p.elapsedMs = start ? QDateTime::currentMSecsSinceEpoch() - start : 0;
    p.current = current();
    return p;
}

QString FileJob::keepBothName(const QString &folder, const QString &name, bool isDir)
{
    const QByteArray dir = clean(core::encodePath(folder));
    return freeName(name, isDir, [&](const QByteArray &candidate) {
        struct stat st;
        return ::lstat(core::joinPath(dir, candidate).constData(), &st) == 0;
    });
}

} // namespace fileops
