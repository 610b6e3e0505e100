#pragma once
// The work a window started that is still running (file operations, encryption, Destroy and
// whatever a subsystem runs as a core::JobRunner), kept by that window so that it can ask
// about it, cancel it and wait for its threads before it goes: a process that exits under a
// running copy leaves its temporary file behind and the rest of the job undone. The main
// window owns one; commands reach it through CommandHost::runningJobs().
#include <QList>
#include <QObject>
#include <QPointer>

namespace core {
class JobRunner;
}

namespace widgets {

class RunningJobs : public QObject
{
    Q_OBJECT
public:
    explicit RunningJobs(QObject *owner = nullptr);
    // The owner went without asking (destroyed directly): its work still must not outlive it
    // on its threads.
    ~RunningJobs() override;

    // Keeps `runner` until it has ended or is deleted.
    void add(core::JobRunner *runner);
    int count() const;
    // Cancels every running job and waits for each thread; each one's ended() has been
    // delivered when this returns.
    void cancelAll();

    // Before the owner closes: when work is running, asks whether to cancel it. Yes cancels it
    // and waits for its end; returns false when the user wants it to go on (the owner should
    // stay open).
    bool endAll();

private:
    QList<QPointer<core::JobRunner>> m_runners;
};

} // namespace widgets
