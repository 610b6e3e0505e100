#pragma once
// Runs a FileJob on a worker thread (a core::JobRunner). Questions arrive as questionAsked()
// on the owner's thread while the job waits; the user interface answers with answer()
// whenever it likes, so nothing blocks the thread the owner lives on (the pause is the job's own).
#include "core/job/jobrunner.h"
#include "fileops/engine/fileoperationjob.h"

#include <functional>
#include <memory>

namespace fileops {

class FileOperation : public core::JobRunner
{
    Q_OBJECT
public:
    explicit FileOperation(std::unique_ptr<FileJob> job, QObject *parent = nullptr);
    // Borrows `job`, which must outlive this object.
    explicit FileOperation(FileJob &job, QObject *parent = nullptr);
    ~FileOperation() override; // cancels a running job and waits for it

    FileJob &job() { return *m_job; }
    FileProgress progress() const { return m_job->progress(); }
    FileJobResult result() const { return m_result; }
    bool isWaitingForAnswer() const { return m_job->isWaitingForAnswer(); }

public slots:
    void answer(const fileops::FileAnswer &answer);

signals:
    void questionAsked(const fileops::FileQuestion &question);
    void finished(const fileops::FileJobResult &result);

protected:
    void onEnded() override;

private:
    FileOperation(std::unique_ptr<FileJob> owned, FileJob *borrowed, QObject *parent);

    std::unique_ptr<FileJob> m_owned;
    FileJob *m_job;
    FileJobResult m_pending; // written by the worker, read after it has ended
    FileJobResult m_result;
};

// How ShellFileOperation and other blocking callers run a job with a person to ask: the user
// interface hands them a runner (progress window, question dialogs); without one the job runs
// on the calling thread with its own asker (or none).
using FileJobRunner = std::function<FileJobResult(FileJob &job)>;
FileJobResult runFileJob(FileJob &job, const FileJobRunner &runner);

} // namespace fileops
