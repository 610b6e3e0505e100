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
    // Every question waits for answer(); an asker of the job's own would answer in its place.
    m_job->setAsker({});
    m_job->setQuestionListener([this](const FileQuestion &q) {
        QMetaObject::invokeMethod(
            this, [this, q] { emit questionAsked(q); }, Qt::QueuedConnection);
    });
}

FileOperation::~FileOperation()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    m_job->setQuestionListener({});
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

void FileOperation::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FileOperation::answer(const FileAnswer &answer)
{
    m_job->answer(answer);
}

void FileOperation::cancel()
{
    m_job->cancel();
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
