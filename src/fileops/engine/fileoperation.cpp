#include "fileops/engine/fileoperation.h"

#include <QMetaObject>

namespace fileops {

FileOperation::FileOperation(std::unique_ptr<FileJob> job, QObject *parent)
    : FileOperation(std::move(job), nullptr, parent)
{
}

FileOperation::FileOperation(FileJob &job, QObject *parent) : FileOperation(nullptr, &job, parent) {}

// The job is reached before `owned` moves into its member (the base class comes first).
FileOperation::FileOperation(std::unique_ptr<FileJob> owned, FileJob *borrowed, QObject *parent)
    : core::JobRunner(
          borrowed ? *borrowed : *owned, [this] { m_pending = m_job->run(); }, parent),
      m_owned(std::move(owned)), m_job(borrowed ? borrowed : m_owned.get())
{
    setDescription(QStringLiteral("file operation"), QStringLiteral("file operations"));
    // Every question waits for answer(); an asker of the job's own would answer in its place.
    m_job->setAsker({});
    m_job->setQuestionListener([this](const FileQuestion &q) {
        QMetaObject::invokeMethod(
            this, [this, q] { emit questionAsked(q); }, Qt::QueuedConnection);
    });
}

FileOperation::~FileOperation()
{
    // The job may be owned here: it ends before it goes.
    cancel();
    wait();
    m_job->setQuestionListener({});
}

void FileOperation::onEnded()
{
    m_result = m_pending;
    emit finished(m_result);
}

void FileOperation::answer(const FileAnswer &answer)
{
    m_job->answer(answer);
}

FileJobResult runFileJob(FileJob &job, const FileJobRunner &runner)
{
    if (runner)
        return runner(job);
    return job.run();
}

} // namespace fileops
