#pragma once
// Testing and extracting an archive as a job. Nothing is ever written outside the destination:
// every folder on an entry's path is opened relative to its parent without following links,
// names that are absolute, hold a drive or climb with ".." are refused, and a link entry is
// made only when its target stays inside. Files are written to temporary names and renamed
// into place together, after one flush of the destination's file system; a cancelled or
// failed job removes its temporary files.
#include "archive/engine/zipaes.h"
#include "archive/engine/ziparchive.h"
#include "core/job/job.h"
#include "fileops/engine/fileoperationjob.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace archive {

// The extraction settings of the dialog.
struct ExtrOptions
{
    bool dirNames = true;   // recreate the stored folders under the destination
    bool overWrite = false; // replace existing files without asking
    bool update = false;    // replace an existing file only by a newer entry, skip it otherwise
    bool test = false;      // only test the entries (read each with its CRC check)
};

// The job asks for the archive's password (once per archive, again when it was wrong).
struct PasswordQuestion
{
    QString archive;
    QString entry;
    bool wrong = false; // the password given before was wrong
};

class UnzipJob : public core::Job
{
public:
    // `indices`: the entries to extract by their index; empty optional means every entry, and
    // then the whole archive is tested first and nothing is extracted when a test fails.
    UnzipJob(QString archive, QString destination, ExtrOptions options,
             std::optional<QList<qint64>> indices = std::nullopt);

    void run();
    // The archive as the caller opened it for its listing (the same path), so that it is not
    // read, and a split set joined, once more. Used only by this job from then on.
    void useArchive(std::shared_ptr<ZipArchive> opened);

    // The password question is answered with answerPassword(); an empty password skips the
    // encrypted entries (each a failure).
    core::JobQuestion<PasswordQuestion, bool> &passwordQuestion() { return m_passwordQuestion; }
    // Any thread: answers the waiting password question with the password as typed (UTF-8).
    bool answerPassword(const QByteArray &password);
    core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> &conflictQuestion()
    {
        return m_conflictQuestion;
    }
    // After an entry that cannot be extracted, the file operations' question (kind Error: Skip,
    // for all errors or this one, or Cancel). Without a listener failed entries are skipped.
    core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> &errorQuestion() { return m_errorQuestion; }
    // A password to try first (scripts); asked only when it is wrong.
    void setPassword(const QByteArray &password);
    // On the job's thread as work on each entry begins (its stored name).
    void setProgressHook(std::function<void(const QString &)> hook) { m_progress = std::move(hook); }

    // Any thread, after the end: one text per failed entry (shown as "Zip Error").
    QStringList messages() const;
    // Entries tested or extracted successfully (folders count).
    qint64 processed() const { return m_processed; }
    // The test before extracting all found a damaged entry: nothing was extracted.
    bool integrityFailed() const { return m_integrityFailed; }
    int entryCount() const { return int(m_entryCount); }

    static QString integrityMessage()
    {
        return QStringLiteral("Zip file fails integrity check - cannot extract");
    }

protected:
    void cancelled() override;

private:
    struct Pending;
    class Folders;

    void addMessage(const QString &text);
    // Reads an entry into `sink`, asking for the password as needed; `restart` empties what the
    // sink holds when a password turns out wrong only in the data. False with *error (empty
    // when the job was cancelled).
    bool readEntry(const ZipEntry &entry, const std::function<bool(const char *, qint64)> &sink,
                   const std::function<bool()> &restart, QString *error);
    AesCheck aesCheck(const ZipEntry &entry);
    bool testAll(const QList<ZipEntry> &entries);
    bool extractOne(const ZipEntry &entry, Folders &folders, QList<Pending> &pending);
    bool placeAll(int destFd, QList<Pending> &pending);
    void restoreFolders(int destFd);
    QByteArray freeName(int dirFd, const QByteArray &leaf, const QByteArrayList &folder,
                        const QList<Pending> &pending) const;

    QString m_archivePath;
    QString m_destination;
    ExtrOptions m_options;
    std::optional<QList<qint64>> m_indices;
    std::shared_ptr<ZipArchive> m_zip;

    core::JobQuestion<PasswordQuestion, bool> m_passwordQuestion;
    core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> m_conflictQuestion;
    std::optional<QByteArray> m_password;
    QByteArray m_offered; // under m_lock: the password answerPassword() handed over
    bool m_passwordWrong = false;
    bool m_passwordAsked = false;     // the password came from the question, not from setPassword()
    bool m_passwordConfirmed = false; // it has read an encrypted entry whole
    QByteArray m_garbledWith;         // the asked password whose data failed its check
    bool m_skipEncrypted = false;
    bool m_replaceAll = false;
    bool m_skipAll = false;
    bool m_skipAllErrors = false;
    core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> m_errorQuestion;
    QString m_fatal;
    mode_t m_umask = 022; // read once a run: reading it costs several system calls
    struct FolderEntry
    {
        QByteArrayList folder; // components below the destination
        std::optional<qint64> mtime;
        mode_t mode = 0; // 0: leave as made
    };
    QList<FolderEntry> m_folderEntries;
    std::function<void(const QString &)> m_progress;

    mutable std::mutex m_lock;
    QStringList m_messages;
    QSet<QByteArray> m_pendingNames; // "folder/leaf" of every file and link to be renamed into place
    std::atomic<qint64> m_processed{0};
    std::atomic<qint64> m_entryCount{0};
    std::atomic<bool> m_integrityFailed{false};
};

} // namespace archive
