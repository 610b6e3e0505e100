#pragma once
// Runs a FileJob on a worker thread. Questions arrive as questionAsked() on the owner's
// thread while the job waits; the user interface answers with answer() whenever it likes,
// so nothing blocks the thread the owner lives on (the pause is the job's own).
#include "fileops/engine/fileoperationjob.h"

#include <QObject>
#include <memory>
#include <thread>

namespace fileops {

class FileOperation : public QObject
{
    Q_OBJECT
public:
    explicit FileOperation(std::unique_ptr<FileJob> job, QObject *parent = nullptr);
    // Borrows `job`, which must outlive this object.
    explicit FileOperation(FileJob &job, QObject *parent = nullptr);
    ~FileOperation() override; // cancels a running job and waits for it

    void start();
    // Waits until the worker thread has ended (after cancel() that is soon); finished() still
    // comes as a queued call.
    void wait();
    bool isRunning() const { return m_running; }
    FileJob &job() { return *m_job; }
    FileProgress progress() const { return m_job->progress(); }
    FileJobResult result() const { return m_result; }
    bool isWaitingForAnswer() const { return m_job->isWaitingForAnswer(); }

public slots:
    void answer(const fileops::FileAnswer &answer);
    void cancel();

signals:
    void questionAsked(const fileops::FileQuestion &question);
    void finished(const fileops::FileJobResult &result);

private:
    std::unique_ptr<FileJob> m_owned;
    FileJob *m_job;
    std::thread m_thread;
    bool m_running = false;
    FileJobResult m_result;
};

// How ShellFileOperation and other blocking callers run a job with a person to ask: the
// user interface installs a runner (progress window, question dialogs); without one the
// job runs on the calling thread with its own asker (or none).
using FileJobRunner = std::function<FileJobResult(FileJob &job)>;
void setFileJobRunner(FileJobRunner runner);
FileJobResult runFileJob(FileJob &job);

} // namespace fileops
