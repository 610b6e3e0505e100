#include "core/fs/folderwatcher.h"

#include "core/fs/pathcodec.h"

#include <QSocketNotifier>
#include <sys/inotify.h>
#include <unistd.h>

namespace core {

FolderWatcher::FolderWatcher(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &FolderWatcher::changed);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::watch(const QString &folder)
{
    if (m_fd < 0)
        return;
    if (m_wd >= 0) {
        ::inotify_rm_watch(m_fd, m_wd);
        m_wd = -1;
    }
    m_timer.stop();
    m_folder = folder;
    if (folder.isEmpty())
        return;
    m_wd = ::inotify_add_watch(m_fd, encodePath(folder).constData(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                   IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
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
            if (ev->wd == m_wd)
                relevant = true;
            if (ev->wd == m_wd && (ev->mask & IN_IGNORED))
                m_wd = -1;
            p += sizeof(struct inotify_event) + ev->len;
        }
    }
    // Coalesce: a folder written to continuously refreshes once per interval, not per write.
    if (relevant && !m_timer.isActive())
        m_timer.start();
}

} // namespace core
