#pragma once
// Destroy: overwrite a file ten times (pass v writes bytes of value v), forcing each pass to
// the disk, and delete it only when all ten passes were written.
#include "core/job/job.h"

#include <QString>
#include <QStringList>
#include <atomic>

namespace fileops {

// Overwrites and deletes one file. The file is opened without following links and locked
// with flock(LOCK_EX | LOCK_NB); one that cannot be opened for writing, locked, or
// overwritten in every pass is left in place (its data would survive otherwise), and
// false is returned with `error` set. `cancel` is looked at between pieces; a cancelled
// file is not deleted. `passes` gets the number of passes that reached the disk; bytes
// written are added to `bytesDone` as they go.
bool DestroyFile(const QString &path, QString *error = nullptr, const std::atomic<bool> *cancel = nullptr,
                 int *passes = nullptr, std::atomic<qint64> *bytesDone = nullptr);

inline constexpr int DestroyPasses = 10;

// Destroy over a list of files, as one job beside the user interface. A file that could not
// be destroyed is a failure whose message (DestroyFailedText) is asked as a notice, read
// before the next file runs (without a listener it is not asked). Cancelled, the file being
// overwritten is kept (not deleted) and the files after it are not touched.
class DestroyJob : public core::Job
{
public:
    explicit DestroyJob(QStringList paths) : m_paths(std::move(paths)) {}

    // Called on the job's thread with the text of each notice.
    void setNoticeListener(core::JobQuestion<QString, bool>::Listener listener)
    {
        m_notice.setListener(std::move(listener));
    }
    // Any thread: the notice has been read.
    bool acknowledge() { return m_notice.answer(true); }

    State run();

    // Once ended: the files destroyed, and for a cancelled run the file it was overwriting
    // (empty when it was cancelled between files) and the passes that had reached the disk.
    int destroyed() const { return m_destroyed; }
    QString interruptedFile() const { return m_interrupted; }
    int interruptedPasses() const { return m_interruptedPasses; }

protected:
    void cancelled() override { m_notice.release(); }

private:
    QStringList m_paths;
    core::JobQuestion<QString, bool> m_notice;
    int m_destroyed = 0;
    QString m_interrupted;
    int m_interruptedPasses = 0;
};

// What a cancelled Destroy says: which file was kept, and how many passes had overwritten it.
QString DestroyCancelledText(const QString &path, int passes);

// The confirmation of the command: "You have selected N files to destroy." and the rest,
// followed by DestroyOverwriteWarning(paths) when that is not empty.
QString DestroyConfirmText(const QStringList &paths);

// A warning when any of the files lies on a file system that writes changes to new places
// (btrfs and other copy-on-write or log-structured file systems) or over the network,
// where overwriting cannot be guaranteed to reach the old blocks; empty otherwise.
QString DestroyOverwriteWarning(const QStringList &paths);

// The message for a file that could not be destroyed: "Unable to delete file " + path.
QString DestroyFailedText(const QString &path);

} // namespace fileops
