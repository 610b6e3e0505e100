#pragma once
// Converting a list of pictures into one format, as a job: each source is read, reduced and
// written to the destination under its own base name with the format's extension, through a
// safe output file. Two pictures are converted at a time (both cores); questions and failure
// messages come one at a time, in list order. No result ever replaces a source of the same run
// (x.bmp and x.PNG to PNG): that source is kept and the result that would replace it fails.
#include "core/job/job.h"
#include "graphics/engine/picturewriter.h"

#include <QStringList>
#include <functional>

namespace graphics {

struct ConvertQuestion
{
    // Replace: the target exists (answer Replace, Skip or Cancel). Failure: the source could
    // not be converted (any answer goes on with the next one).
    enum Kind { Replace, Failure } kind = Replace;
    QString source;
    QString target;
    QString reason;              // Failure: why
    bool sameTarget = false;     // Failure: an earlier file of the run made this target
    bool targetIsSource = false; // Failure: the target is another source of the run, left as it is
};

enum class ConvertAnswer { Replace, Skip, Cancel };

class ConvertJob : public core::Job
{
public:
    ConvertJob(const QStringList &sources, const QString &destinationFolder,
               const WriteParameters &parameters);

    // The target of `source`: the destination, the source's name cut after its last "." and
    // the format's extension text ("holiday.2001.bmp" to JPEG: "holiday.2001.JPG").
    static QString targetFor(const QString &source, const QString &destinationFolder, TargetFormat format);

    // Replace existing targets without asking (as cp does); else a Replace question is asked.
    void setReplaceExisting(bool replace) { m_replaceExisting = replace; }
    // How many pictures are converted at a time.
    void setParallel(int workers) { m_workers = std::max(1, workers); }

    // Questions go to the listener and wait for answer(); without one, an existing target is
    // skipped (unless replaced) and failures only reach the failure hook.
    void setQuestionListener(core::JobQuestion<ConvertQuestion, ConvertAnswer>::Listener listener)
    {
        m_question.setListener(std::move(listener));
    }
    bool answer(ConvertAnswer a) { return m_question.answer(a); }
    // Called on the job's thread for each failure, in list order.
    void setFailureHook(std::function<void(const ConvertQuestion &)> hook)
    {
        m_failureHook = std::move(hook);
    }
    // Called on the job's thread as each source is taken up (the status line).
    void setStartHook(std::function<void(const QString &source)> hook) { m_startHook = std::move(hook); }

    void run();

    // The files written, in list order of their sources.
    QStringList written() const { return m_written; }

protected:
    void cancelled() override { m_question.release(); }

private:
    struct Pending;
    void report(Pending &p);
    void drain(std::vector<Pending> &inflight, size_t keep);

    QStringList m_sources;
    QString m_destination;
    WriteParameters m_parameters;
    bool m_replaceExisting = false;
    int m_workers = 2;
    core::JobQuestion<ConvertQuestion, ConvertAnswer> m_question;
    std::function<void(const ConvertQuestion &)> m_failureHook;
    std::function<void(const QString &)> m_startHook;
    QStringList m_written;
};

// Converts one picture into `target` (a safe output file given the source's permission bits).
// Empty on success, else why it failed.
QString convertPicture(const QString &source, const QString &target, const WriteParameters &parameters,
                       const std::atomic<bool> *cancel = nullptr);

} // namespace graphics
