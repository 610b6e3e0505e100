#pragma once
// Restore and Delete for good of items in the trash, as one job beside the user interface,
// asking FileJob's questions.
#include "desktop/engine/trashplace.h"
#include "fileops/engine/fileoperationjob.h"

namespace fileops {

// Restore puts each item back at its original path, creating missing parent folders. A
// taken name is asked as a Conflict: KeepBoth restores under FileJob::keepBothName, Skip
// keeps the item in the trash, Cancel stops; an existing item is never replaced (Replace is
// taken as Skip). Across volumes the item is copied, then removed from the trash. Damaged
// items are never restored. An item whose volume is not mounted (its trash folder's volume,
// a volume of /etc/fstab, or a removable-media folder that is gone) or whose destination or
// trash volume is mounted read-only is not restored: the message names the volume and the
// item stays in the trash. Delete removes the item first and its record last, so that an
// interrupted delete leaves an entry that is still listed. Both drop the item's line from
// the trash's directorysizes.
class TrashOperationJob : public core::Job
{
public:
    enum Op { Restore, Delete };
    using Asker = FileJob::Asker;

    TrashOperationJob(Op op, QList<desktop::TrashItem> items) : m_op(op), m_items(std::move(items)) {}

    // As FileJob: an asker answers on the job's thread; else a listener is told and the
    // job waits for answer(); with neither, conflicts are skipped.
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    void setQuestionListener(std::function<void(const FileQuestion &)> listener)
    {
        m_question.setListener(std::move(listener));
    }
    bool answer(const FileAnswer &answer) { return m_question.answer(answer); }

    // The mount tables a restore is judged by (texts of /proc/self/mountinfo and /etc/fstab);
    // read when the job runs unless set.
    void setMountTables(QByteArray mountInfo, QByteArray fstab)
    {
        m_mountInfo = std::move(mountInfo);
        m_fstab = std::move(fstab);
        m_tablesGiven = true;
    }

    State run();

    // Once ended: the paths restored to (Restore) and one message per item not done.
    QStringList restored() const { return m_restored; }
    QStringList errors() const { return m_errors; }

private:
    void cancelled() override { m_question.release(); }
    FileAnswer ask(const FileQuestion &q);
    bool restoreOne(const desktop::TrashItem &item);
    QString volumeProblem(const desktop::TrashItem &item, const QByteArray &to) const;
    QByteArray mountPointHolding(const QByteArray &path, bool *readOnly) const;
    bool deleteOne(const desktop::TrashItem &item);
    void fail(const QString &message);

    Op m_op;
    QList<desktop::TrashItem> m_items;
    Asker m_asker;
    core::JobQuestion<FileQuestion, FileAnswer> m_question;
    std::optional<FileAnswer> m_remembered;
    QStringList m_restored;
    QStringList m_errors;
    QByteArray m_mountInfo, m_fstab;
    bool m_tablesGiven = false;
    struct Mount
    {
        QByteArray point;
        bool readOnly = false;
    };
    QList<Mount> m_mounts;
    QList<QByteArray> m_fstabPoints;
};

// Empty Trash over some trash folders (all of them, or one volume's): every item goes, each
// before its record, then the records left without an item; directorysizes keeps only the
// lines of folders that could not be deleted.
// The confirmation is the caller's.
class TrashEmptyJob : public core::Job
{
public:
    explicit TrashEmptyJob(QList<desktop::TrashFolder> folders) : m_folders(std::move(folders)) {}
    State run();
    // Once ended: one message per item that could not be deleted.
    QStringList errors() const { return m_errors; }

private:
    QList<desktop::TrashFolder> m_folders;
    QStringList m_errors;
};

} // namespace fileops
