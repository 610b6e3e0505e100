#pragma once
// One file operation (copy, move, trash, delete, rename, link, new folder) as a job:
// run() does the work on the calling thread, cancel() and progress() may be called from
// any other thread. Questions go to an asker on the job's thread when one is set (scripts,
// tests), else to a listener, and the job pauses until answer() is called.
#include "core/job/job.h"
#include "fileops/engine/undojournal.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace fileops {

enum class FileOp { Copy, Move, Trash, Delete, Rename, Link, NewFolder };

// One unit of work: the source and the full path it goes to. Trash and Delete have no
// target; NewFolder has no source; Link's source is what the link points to.
struct FileJobItem
{
    QString source;
    QString target;
};

struct FileQuestion
{
    enum Kind {
        Conflict,         // target exists: Replace, Skip, KeepBoth, Cancel
        UnreadableFolder, // a folder cannot be listed: Skip, Retry, Cancel
        Error,            // one item failed: Skip, Retry (when canRetry), Cancel
        ConfirmDelete,    // before trashing or deleting: Yes, No
        NoTrash,          // the item's volume has no usable trash: Yes (delete for good), Skip, Cancel
    };
    Kind kind = Error;
    QString source;
    QString target;
    QString message; // the text to show, complete
    int count = 0;   // ConfirmDelete: number of items
    bool canRetry = false;
    bool canReplace = true; // Conflict: false where nothing may be replaced (an undo, a restore)
    bool sourceIsDir = false;
    bool targetIsDir = false;
    qint64 sourceSize = 0;
    qint64 targetSize = 0;
    qint64 sourceMTime = 0; // ms since the epoch
    qint64 targetMTime = 0;
};

struct FileAnswer
{
    enum Choice { Replace, Skip, KeepBoth, Retry, Yes, No, Cancel };
    Choice choice = Cancel;
    bool forAll = false; // apply to every later question of the same kind
};

struct FileProgress
{
    qint64 itemsDone = 0;
    qint64 itemsTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    QString current; // path of the item being worked on
    qint64 elapsedMs = 0;
};

struct FileJobResult
{
    // How the job ended (core::Job): Finished did everything; FinishedWithFailures ran to its
    // end but skipped or failed `failures` items, never to be shown as success; Failed stopped
    // on fatalError; Cancelled was cancelled (or a delete was not confirmed).
    core::Job::State state = core::Job::Ready;
    bool ok = false;        // state is Finished
    bool cancelled = false; // state is Cancelled
    qint64 failures = 0;    // items skipped or failed (a conflict the user chose to skip is none)
    QStringList errors;     // one message per failure, ready to show (each was also asked as an Error)
    QString fatalError;     // what stopped the job (a full or read-only target), not asked: show it
    QStringList created;    // the top-level targets that now exist complete (to select after a paste)
    QStringList incomplete; // the top-level targets that exist but miss what failed or was skipped
    // One step per finished item (copied, moved, renamed, trashed, made), for Undo; empty
    // when nothing finished or the operation cannot be undone (Delete).
    UndoRecord undo;
};

class FileJob : public core::Job
{
public:
    using Asker = std::function<FileAnswer(const FileQuestion &)>;
    using ProgressHook = std::function<void(const FileProgress &)>;

    FileJob(FileOp op, QList<FileJobItem> items);

    // Copy or Move of `sources` into `folder`, each keeping its name.
    static QList<FileJobItem> intoFolder(const QStringList &sources, const QString &folder);
    // Trash or Delete of `paths`.
    static QList<FileJobItem> itemsOf(const QStringList &paths);

    FileOp op() const { return m_op; }
    const QList<FileJobItem> &items() const { return m_items; }

    // Ask before trashing or deleting (default true).
    void setConfirm(bool confirm) { m_confirm = confirm; }
    // Without an asker or a listener: conflicts and errors are skipped, deletes are not
    // confirmed (so nothing is deleted while confirmation is on), nothing is ever overwritten.
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    // Called on the job's thread with each question, which waits for answer() (from any
    // thread) or cancel(); the listener must not wait for the answer itself.
    void setQuestionListener(std::function<void(const FileQuestion &)> listener)
    {
        m_question.setListener(std::move(listener));
    }
    // False when no question waits (or it was answered already).
    bool answer(const FileAnswer &answer) { return m_question.answer(answer); }
    bool isWaitingForAnswer() const { return m_question.isWaiting(); }
    // Called on the working thread after each piece of work.
    void setProgressHook(ProgressHook hook) { m_progressHook = std::move(hook); }
    // The home trash folder; empty means $XDG_DATA_HOME/Trash.
    void setHomeTrash(const QString &path) { m_homeTrash = path; }
    // Force each copied file to disk before it takes its name (always done for moves).
    void setSyncEachFile(bool sync) { m_syncEachFile = sync; }
    // Small files are made unnamed and named once whole where the file system can (default);
    // off, every file is made under a partial name, as on file systems that cannot.
    void setUnnamedFiles(bool on) { m_unnamedFiles = on; }

    FileJobResult run();
    FileProgress progress() const;

    // The name "name (n).ext" that does not exist yet in `folder`, n from 2 up.
    static QString keepBothName(const QString &folder, const QString &name, bool isDir);

private:
    class Runner;
    friend class Runner;

    void cancelled() override { m_question.release(); }

    FileOp m_op;
    QList<FileJobItem> m_items;
    bool m_confirm = true;
    bool m_syncEachFile = false;
    bool m_unnamedFiles = true;
    Asker m_asker;
    ProgressHook m_progressHook;
    QString m_homeTrash;

    core::JobQuestion<FileQuestion, FileAnswer> m_question;
    std::atomic<qint64> m_startMs{0};
};

} // namespace fileops

Q_DECLARE_METATYPE(fileops::FileQuestion)
Q_DECLARE_METATYPE(fileops::FileAnswer)
Q_DECLARE_METATYPE(fileops::FileJobResult)
