#pragma once
// Undoes one record of a file operation, newest step first, as a job with FileJob's questions
// and progress. It never overwrites: an item goes back only with renameNoReplace, and a taken
// name is asked as a Conflict (Keep Both, Skip, Cancel; Replace counts as Skip). An item is
// taken back only when it is still the one the operation made: moves and renames by device
// and inode, removals (copies, links, new folders) by the full identity, so that an edited
// copy is never lost. What the undo removes goes to the trash; a new folder goes only while
// it is empty. Every step that was not undone is named in skipped() and stays in remaining().
#include "core/job/job.h"
#include "fileops/engine/fileoperationjob.h"
#include "fileops/engine/undojournal.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace fileops {

class UndoJob : public core::Job
{
public:
    using Asker = FileJob::Asker;
    using ProgressHook = FileJob::ProgressHook;

    explicit UndoJob(UndoRecord record) : m_record(std::move(record)) {}

    const UndoRecord &record() const { return m_record; }

    // As FileJob: an asker answers on the job's thread; else a listener is told and the job
    // waits for answer(); with neither, taken names are skipped.
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    void setQuestionListener(std::function<void(const FileQuestion &)> listener)
    {
        m_question.setListener(std::move(listener));
    }
    bool answer(const FileAnswer &answer) { return m_question.answer(answer); }
    bool isWaitingForAnswer() const { return m_question.isWaiting(); }
    void setProgressHook(ProgressHook hook) { m_progressHook = std::move(hook); }
    // The home trash folder; empty means $XDG_DATA_HOME/Trash.
    void setHomeTrash(const QString &path) { m_homeTrash = path; }

    State run();
    FileProgress progress() const;

    // Once ended: what is still not undone (in the record's order; empty when all was), one
    // line per item skipped, and all of them as one message (empty when none).
    UndoRecord remaining() const { return m_remaining; }
    QStringList skipped() const { return m_skipped; }
    QString skippedMessage() const;

private:
    enum class Outcome { Done, Skipped, Dropped, Stopped };

    void cancelled() override;
    FileAnswer ask(const FileQuestion &q);
    Outcome undoStep(const UndoStep &step);
    Outcome moveBack(const UndoStep &step);
    Outcome removeMade(const UndoStep &step);
    Outcome restoreTrashed(const UndoStep &step);
    Outcome skip(const QString &message);
    FileJobResult runInner(FileJob &job);

    UndoRecord m_record;
    UndoRecord m_remaining;
    QStringList m_skipped;
    Asker m_asker;
    ProgressHook m_progressHook;
    QString m_homeTrash;
    std::atomic<qint64> m_startMs{0};
    std::optional<FileAnswer> m_remembered;
    core::JobQuestion<FileQuestion, FileAnswer> m_question;
    std::mutex m_innerLock;
    core::Job *m_inner = nullptr; // a job run for one step (copy back, restore), cancelled with this one
};

} // namespace fileops
