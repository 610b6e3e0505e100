#pragma once
// Creating, freshening or updating an archive as a job. The archive is written beside its
// target under a temporary name and renamed into place only when complete, so a failed or
// cancelled run leaves the old archive as it was; it never contains itself.
#include "core/job/job.h"
#include "fileops/engine/fileoperationjob.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

namespace archive {

// The settings of the create dialog.
struct AddOptions
{
    bool dirNames = false;    // store paths relative to the source folder
    bool recurseDirs = false; // descend into the subfolders of a folder
    bool freshen = false;     // only replace entries already in the archive by newer files
    bool update = false;      // replace older entries and add files not yet in the archive
    bool encrypt = false;     // encrypt with the password
    bool aes = false;         // AES-256 instead of the traditional PKWARE encryption
    qint64 spanSize = 0;      // > 0: split the finished archive into volumes of this size
};

// One thing to add: a file by its exact path, or every file in a folder (never a pattern).
struct FSpec
{
    QString path;
    bool isFolder = false;
};

class ZipJob : public core::Job
{
public:
    // `sourceFolder`: the folder stored paths are relative to.
    ZipJob(QString zipFile, QString sourceFolder, QList<FSpec> specs, AddOptions options,
           QByteArray password = {});

    void run();

    // A file or folder that cannot be read is asked about before anything is written, as the
    // file operations ask (kind Error: Skip, for all errors or this one, or Cancel); a skipped
    // one is named in messages() and the archive is made of the rest. Without a listener
    // (scripts) every such item is skipped.
    core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> &errorQuestion() { return m_errorQuestion; }

    // On the job's thread as each file is taken in (its stored name).
    void setProgressHook(std::function<void(const QString &)> hook) { m_progress = std::move(hook); }
    // Any thread, after the end: one text per problem (shown as "Zip Error").
    QStringList messages() const;
    // Entries written or replaced.
    qint64 added() const { return m_added; }

    // 2 seconds: the resolution of the time stored in an entry.
    static constexpr qint64 TimeTolerance = 2;

protected:
    void cancelled() override { m_errorQuestion.release(); }

private:
    struct Candidate;
    void addMessage(const QString &text);
    bool collect(QList<Candidate> &out);
    // Counts and names an item that cannot be read, asking first; false when the user cancelled.
    bool skipUnreadable(const QString &path, int error);

    QString m_zipFile;
    QString m_sourceFolder;
    QList<FSpec> m_specs;
    AddOptions m_options;
    QByteArray m_password;
    std::function<void(const QString &)> m_progress;
    mutable std::mutex m_lock;
    QStringList m_messages;
    std::atomic<qint64> m_added{0};
    dev_t m_targetDev = 0;
    ino_t m_targetIno = 0;
    core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> m_errorQuestion;
    bool m_skipAllErrors = false;
};

} // namespace archive
