#include "core/fs/folderwatcher.h"

#include "core/fs/pathcodec.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace core {

static constexpr uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                      IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The inotify descriptor and who to tell of a watch added on a worker thread; the owner is
// cleared (under the lock) when the watcher goes, the descriptor closed when the last
// worker has let go of it.
struct FolderWatcher::Shared
{
    int fd = -1;
    std::mutex lock;
    FolderWatcher *owner = nullptr;
    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

FolderWatcher::FolderWatcher(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &FolderWatcher::changed);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_shared->fd = m_fd;
    m_shared->owner = this;
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
}

FolderWatcher::~FolderWatcher()
{
    delete m_notifier;
    m_notifier = nullptr;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->owner = nullptr;
}

void FolderWatcher::forget(int wd)
{
    ::inotify_rm_watch(m_fd, wd);
    m_removed << wd;
    // Its IN_IGNORED ends its stay; one lost to a full queue must not keep it for good.
    if (m_removed.size() > 64)
        m_removed.removeFirst();
}

void FolderWatcher::unwatch(const QString &folder)
{
    ++m_generation;
    if (m_wd >= 0) {
        forget(m_wd);
        m_wd = -1;
    }
    m_pending = false;
    m_timer.stop();
    m_folder = folder;
}

void FolderWatcher::watch(const QString &folder)
{
    if (m_fd < 0)
        return;
    unwatch(folder);
    if (!folder.isEmpty())
        m_wd = ::inotify_add_watch(m_fd, encodePath(folder).constData(), WatchMask);
}

std::function<void()> FolderWatcher::watchLater(const QString &folder)
{
    if (m_fd < 0)
        return {};
    unwatch(folder);
    if (folder.isEmpty())
        return {};
    m_pending = true;
    return [shared = m_shared, generation = m_generation, path = encodePath(folder)] {
        const int wd = ::inotify_add_watch(shared->fd, path.constData(), WatchMask);
        std::lock_guard<std::mutex> guard(shared->lock);
        if (FolderWatcher *owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, generation, wd] { owner->added(generation, wd); }, Qt::QueuedConnection);
    };
}

void FolderWatcher::added(quint64 generation, int wd)
{
    if (generation != m_generation) { // another folder is watched by now
        if (wd >= 0)
            forget(wd);
        return;
    }
    m_pending = false;
    m_wd = wd;
}

void FolderWatcher::readEvents()
{
    alignas(struct inotify_event) char buf[8192];
    bool relevant = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (char *p = buf; p < buf + n;) {
            auto *ev = reinterpret_cast<struct inotify_event *>(p);
            p += sizeof(struct inotify_event) + ev->len;
            if (m_removed.contains(ev->wd)) { // a folder no longer watched
                if (ev->mask & IN_IGNORED)
                    m_removed.removeOne(ev->wd);
                continue;
            }
            // While a watch is being added its number is unknown: any other watch's event
            // is its own.
            if (ev->wd == m_wd || (m_pending && ev->wd >= 0))
                relevant = true;
            if (ev->wd == m_wd && (ev->mask & IN_IGNORED))
                m_wd = -1;
        }
    }
    // Coalesce: a folder written to continuously refreshes once per interval, not per write.
    if (relevant && !m_timer.isActive())
        m_timer.start();
}

} // namespace core
