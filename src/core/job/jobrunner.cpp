#include "core/job/jobrunner.h"

#include <QMetaObject>

namespace core {

JobRunner::JobRunner(Job &job, std::function<void()> work, QObject *parent)
    : QObject(parent), m_job(&job), m_work(std::move(work))
{
}

JobRunner::~JobRunner()
{
    // Only while the thread is still there: a subclass that owned the job has ended it (and
    // may have deleted it) already.
    if (m_thread.joinable()) {
        cancel();
        wait();
    }
}

void JobRunner::setDescription(const QString &singular, const QString &plural)
{
    m_singular = singular;
    m_plural = plural;
}

void JobRunner::start()
{
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] {
        m_work();
        // Dropped when the runner is gone by then: its destructor joined this thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                wait();
                m_running = false;
                onEnded();
                emit ended();
            },
            Qt::QueuedConnection);
    });
}

void JobRunner::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void JobRunner::cancel()
{
    m_job->cancel();
}

} // namespace core
