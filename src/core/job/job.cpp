/*
 * Does the bookkeeping around a job's run(). begin() clears the counters, failures, error and
 * current item, then marks the job Running. finish() picks the end state, keeps the error only for
 * Failed, publishes the state and calls the finished hook. cancel() sets the flag before calling
 * cancelled(), so whatever that call releases already sees isCancelled().
 */
#include "core/job/job.h"

namespace core {

void Job::cancel()
{
    m_cancel.store(true, std::memory_order_relaxed);
    cancelled();
}

QString Job::errorText() const
{
    std::lock_guard lock(m_textLock);
    return m_error;
}

QString Job::current() const
{
    std::lock_guard lock(m_textLock);
    return m_current;
}

void Job::begin()
{
    m_counters.reset();
    m_failures.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_textLock);
        m_error.clear();
        m_current.clear();
    }
    m_state.store(Running, std::memory_order_release);
}

Job::State Job::finish(const QString &error)
{
    // Cancellation outranks an error, and an error outranks counted failures.
    State s = Finished;
    if (isCancelled())
        s = Cancelled;
    else if (!error.isEmpty())
        s = Failed;
    else if (failures() > 0)
        s = FinishedWithFailures;
    {
        std::lock_guard lock(m_textLock);
        m_error = s == Failed ? error : QString();
    }
    m_state.store(s, std::memory_order_release);
    if (m_finished)
        m_finished(*this);
    return s;
}

void Job::setCurrent(const QString &item)
{
    std::lock_guard lock(m_textLock);
    m_current = item;
}

} // namespace core
