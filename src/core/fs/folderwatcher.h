#pragma once
// Watches one folder with inotify (entries created, removed, renamed, written or
// changed in their attributes, and the folder itself removed or moved) and reports
// at most one change per interval.
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace core {

class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    void watch(const QString &folder); // an empty path stops watching
    QString folder() const { return m_folder; }
    void setInterval(int ms) { m_timer.setInterval(ms); }

Q_SIGNALS:
    void changed(); // coalesced: fires once after a burst of events

private:
    void readEvents();
    int m_fd = -1;
    int m_wd = -1;
    QString m_folder;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timer;
};

} // namespace core
