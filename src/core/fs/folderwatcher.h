#pragma once
// Watches one folder with inotify (entries created, removed, renamed, written or
// changed in their attributes, and the folder itself removed or moved) and reports
// at most one change per interval.
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace core {

class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    void watch(const QString &folder); // an empty path stops watching
    // The same, with the kernel's part handed back: adding a watch visits every entry of the
    // folder the kernel holds in its cache (a tenth of a second for a million), so the caller
    // runs the returned function on a worker thread, once, before it reads the folder. Empty
    // for an empty path.
    std::function<void()> watchLater(const QString &folder);
    QString folder() const { return m_folder; }
    void setInterval(int ms) { m_timer.setInterval(ms); }

Q_SIGNALS:
    void changed(); // coalesced: fires once after a burst of events

private:
    struct Shared;
    void unwatch(const QString &folder);
    void forget(int wd);
    void added(quint64 generation, int wd);
    void readEvents();
    std::shared_ptr<Shared> m_shared; // the descriptor, kept open while a worker adds to it
    int m_fd = -1;
    int m_wd = -1;
    bool m_pending = false;   // a watch being added on a worker: its number is not known yet
    QList<int> m_removed;     // watches removed whose last events may still come
    quint64 m_generation = 0; // bumped by every watch() and watchLater()
    QString m_folder;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timer;
};

} // namespace core
