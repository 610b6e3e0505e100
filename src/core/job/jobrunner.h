#pragma once
// Runs one core::Job on a thread of its own and tells its owner's thread when it has ended
// (a queued ended()), so that no subsystem needs a thread of its own making. Deleting the
// runner cancels the job and waits for its thread: work never outlives the window that owns it.
#include "core/job/job.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace core {

class JobRunner : public QObject
{
    Q_OBJECT
public:
    // Runs `work` (which calls the job's run()) for `job`, borrowed: it must outlive the runner.
    JobRunner(Job &job, std::function<void()> work, QObject *parent = nullptr);
    // Owns the job.
    template <typename J>
    JobRunner(std::unique_ptr<J> job, std::type_identity_t<std::function<void(J &)>> work,
              QObject *parent = nullptr)
        : JobRunner(*job, {}, parent)
    {
        J *j = job.get();
        m_work = [j, work = std::move(work)] { work(*j); };
        m_owned = std::move(job);
    }
    ~JobRunner() override; // cancels a running job and waits for its thread

    // What the job is, for a question about running work ("file operation"); its plural.
    void setDescription(const QString &singular, const QString &plural);
    QString description() const { return m_singular; }
    QString descriptionPlural() const { return m_plural; }

    void start();
    // True from start() until ended() has been delivered.
    bool isRunning() const { return m_running; }
    Job &job() const { return *m_job; }

    // Waits until the thread has ended (after cancel() that is soon); ended() still comes as
    // a queued call.
    void wait();

public slots:
    void cancel();

signals:
    void ended();

protected:
    // On the owner's thread when the job has ended, before ended().
    virtual void onEnded() {}

private:
    std::unique_ptr<Job> m_owned;
    Job *m_job;
    std::function<void()> m_work;
    std::thread m_thread;
    bool m_running = false;
    QString m_singular = QStringLiteral("task");
    QString m_plural = QStringLiteral("tasks");
};

} // namespace core
