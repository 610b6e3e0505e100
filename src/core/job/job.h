#pragma once
// The shape of every long piece of work (file operations, the folder size scan, Find):
// run() does the work on the calling thread; from any other thread one may cancel it, read
// its progress counters and the item it works on, and answer the question it waits on.
// A question never blocks the thread that answers it: the job publishes the question,
// tells a listener (which hands it on with a queued call), and pauses until answer() is
// called or the job is cancelled.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace core {

// Progress, written by the job, read from any thread.
struct JobCounters
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<qint64> bytesDone{0};
    std::atomic<qint64> bytesTotal{0};

    void reset() { done = total = bytesDone = bytesTotal = 0; }
};

class Job
{
public:
    // How a job ended: Finished did everything; FinishedWithFailures ran to its end but
    // skipped or failed failures() items (never to be shown as success); Failed stopped on
    // errorText(); Cancelled was cancelled.
    enum State { Ready, Running, Finished, FinishedWithFailures, Failed, Cancelled };

    Job() = default;
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;
    virtual ~Job() = default;

    // Any thread. A question the job waits on is released as cancelled.
    void cancel();
    bool isCancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    const std::atomic<bool> &cancelFlag() const { return m_cancel; }

    State state() const { return State(m_state.load(std::memory_order_acquire)); }
    bool isRunning() const { return state() == Running; }
    // True only for a job that did everything it was asked.
    bool succeeded() const { return state() == Finished; }
    // Items skipped or failed so far (any thread); with FinishedWithFailures, their count.
    qint64 failures() const { return m_failures.load(std::memory_order_relaxed); }
    // What made the job fail, ready to show; empty unless state() is Failed.
    QString errorText() const;

    const JobCounters &counters() const { return m_counters; }
    // The item being worked on (a path, decoded losslessly).
    QString current() const;

    // Called on the job's thread when run() ends, whichever way.
    void setFinishedHook(std::function<void(Job &)> hook) { m_finished = std::move(hook); }

protected:
    // run() of a job starts with begin() (clears the counters, the failures and the error; a
    // cancel() that came first still counts) and ends with finish(): Cancelled when cancel()
    // was called, Failed when `error` is set, FinishedWithFailures when addFailure() was.
    void begin();
    // An item the job skipped or could not do (the user chose Skip, an unreadable folder...).
    void addFailure(qint64 count = 1) { m_failures.fetch_add(count, std::memory_order_relaxed); }
    void clearCancel() { m_cancel.store(false, std::memory_order_relaxed); }
    State finish(const QString &error = QString());
    void setCurrent(const QString &item);
    // Called by cancel() on the cancelling thread: release what the job waits on.
    virtual void cancelled() {}

    JobCounters m_counters;

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_state{Ready};
    std::atomic<qint64> m_failures{0};
    mutable std::mutex m_textLock;
    QString m_error;
    QString m_current;
    std::function<void(Job &)> m_finished;
};

// The question a job pauses on, answered by a call from any thread.
template <typename Question, typename Answer> class JobQuestion
{
public:
    // Called on the job's thread with each question; it must not wait for the answer
    // (a user interface posts the question to its own thread and returns).
    using Listener = std::function<void(const Question &)>;
    void setListener(Listener listener) { m_listener = std::move(listener); }
    bool hasListener() const { return bool(m_listener); }

    // On the job's thread: publishes `question`, then waits for answer() or release().
    // Empty when released (the job was cancelled).
    std::optional<Answer> ask(const Question &question)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_released)
                return std::nullopt;
            m_answer.reset();
            m_waiting = true;
        }
        if (m_listener)
            m_listener(question);
        std::unique_lock lock(m_lock);
        m_wake.wait(lock, [this] { return m_answer.has_value() || m_released; });
        m_waiting = false;
        std::optional<Answer> a = m_answer;
        m_answer.reset();
        return m_released ? std::nullopt : a;
    }

    // Any thread: answers the waiting question; false when none waits or it was answered.
    bool answer(const Answer &answer)
    {
        std::lock_guard lock(m_lock);
        if (!m_waiting || m_answer)
            return false;
        m_answer = answer;
        m_wake.notify_all();
        return true;
    }

    // Any thread: a waiting ask() returns empty, and so do later ones until reset().
    void release()
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    void reset()
    {
        std::lock_guard lock(m_lock);
        m_released = false;
        m_answer.reset();
    }

    bool isWaiting() const
    {
        std::lock_guard lock(m_lock);
        return m_waiting && !m_answer;
    }

private:
    Listener m_listener;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_waiting = false;
    bool m_released = false;
    std::optional<Answer> m_answer;
};

} // namespace core
