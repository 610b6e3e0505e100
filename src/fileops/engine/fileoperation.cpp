#include "fileops/engine/fileoperation.h"

#include <QMetaObject>
#include <QPointer>

namespace fileops {

FileOperation::FileOperation(std::unique_ptr<FileJob> job, QObject *parent) : FileOperation(*job, parent)
{
    m_owned = std::move(job);
}

FileOperation::FileOperation(FileJob &job, QObject *parent) : QObject(parent), m_job(&job)
{
    m_job->setAsker([this](const FileQuestion &q) { return waitForAnswer(q); });
}

FileOperation::~FileOperation()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void FileOperation::start()
{
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] {
        const FileJobResult result = m_job->run();
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (m_thread.joinable())
                    m_thread.join();
                m_result = result;
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
}

bool FileOperation::isWaitingForAnswer() const
{
    std::lock_guard lock(m_lock);
    return m_waiting;
}

FileAnswer FileOperation::waitForAnswer(const FileQuestion &question)
{
    {
        std::lock_guard lock(m_lock);
        m_answer.reset();
        m_waiting = true;
    }
    QMetaObject::invokeMethod(
        this, [this, question] { emit questionAsked(question); }, Qt::QueuedConnection);
    std::unique_lock lock(m_lock);
    m_answered.wait(lock, [this] { return m_answer.has_value(); });
    m_waiting = false;
    return *m_answer;
}

void FileOperation::answer(const FileAnswer &answer)
{
    std::lock_guard lock(m_lock);
    if (!m_waiting || m_answer)
        return;
    m_answer = answer;
    m_answered.notify_all();
}

void FileOperation::cancel()
{
    m_job->cancel();
    std::lock_guard lock(m_lock);
    if (m_waiting && !m_answer) {
        m_answer = FileAnswer{FileAnswer::Cancel, false};
        m_answered.notify_all();
    }
}

static FileJobRunner &runnerSlot()
{
    static FileJobRunner runner;
    return runner;
}

void setFileJobRunner(FileJobRunner runner)
{
    runnerSlot() = std::move(runner);
}

FileJobResult runFileJob(FileJob &job)
{
    if (runnerSlot())
        return runnerSlot()(job);
    return job.run();
}

} // namespace fileops
