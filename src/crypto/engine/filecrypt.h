#pragma once
// EncryptOneFile/DecryptOneFile: one file in, one file out, in the program's encrypted format
// (a 32-byte check header, then the data in Blowfish chaining mode). No widgets: the caller
// shows the returned message.
#include "core/job/job.h"
#include "crypto/engine/cipherbase.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

namespace crypto {

// A pass phrase as its UTF-8 bytes; the bytes are wiped when it goes or on wipe().
class SecretBytes
{
public:
    SecretBytes() = default;
    // rules: text, not a path (the pass phrase)
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    explicit SecretBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    ~SecretBytes() { wipe(); }

    QByteArrayView view() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    void wipe()
    {
        if (!m_bytes.isEmpty())
            SecureWipe(m_bytes.data(), std::size_t(m_bytes.size()));
        m_bytes.clear();
    }

private:
    QByteArray m_bytes;
};

enum class CryptStatus {
    Done,      // the file was written and counted
    Failed,    // source unreadable or destination not creatable; the run goes on
    Mismatch,  // wrong pass phrase or not an encrypted file; nothing written; the run goes on
    IoError,   // read or write error in the middle of a file; the run must end
    Skipped,   // an existing file of the output's name was kept, as asked; nothing written
    Cancelled, // the question about an existing file or the run was cancelled; nothing written;
               // the run must end
};

// The answer to "replace the existing file of the output's name?".
enum class ReplaceAnswer { Replace, Skip, Cancel };

struct CryptResult
{
    CryptStatus status = CryptStatus::Done;
    QString message; // the text to show, empty when Done
};

inline constexpr int CheckHeaderSize = 32;
inline constexpr int PieceSize = 8192;

// The 32-byte check header of a pass phrase. Keys `cipher` with the key block and leaves it
// keyed with its chain reset, ready for the data.
void FormCheckHeader(BlockCipher &cipher, QByteArrayView passphrase, uchar header[CheckHeaderSize]);

// Messages shown for a file.
QString UnableMessage(bool encrypting, const QString &source);
QString MismatchMessage(const QString &source);
// The source and the output are one file (through a link): refused, whatever the names say.
QString SameFileMessage(bool encrypting, const QString &source, const QString &destination);

// True when both paths name the same folder once links are resolved.
bool SameFolder(const QString &a, const QString &b);

// Runs the per-file routines with one cipher and counts the files done.
class FileCrypt
{
public:
    explicit FileCrypt(BlockCipher &cipher) : m_cipher(cipher) {}

    int FilesDone = 0;

    // Asked, once the source is known good, before an existing file of the destination's name
    // is replaced. Without a question it is replaced (as cp does).
    void setReplaceQuestion(std::function<ReplaceAnswer(const QString &destination)> question)
    {
        m_replaceQuestion = std::move(question);
    }
    // Looked at between pieces: a set flag ends the file as Cancelled, its output removed.
    void setCancelFlag(const std::atomic<bool> *cancel) { m_cancel = cancel; }
    // Source bytes read are added here as the work goes on.
    void setProgress(std::atomic<qint64> *bytesDone) { m_bytesDone = bytesDone; }

    // The destination is written privately under a temporary name (core::SafeOutputFile) and
    // renamed over any file of the destination's name only when complete and on the disk, so a
    // failure leaves no partial output behind and keeps what was there. It gets the source's
    // permission bits masked by the umask. The source is only ever opened for reading, and
    // never replaced by its own output.
    CryptResult EncryptOneFile(QByteArrayView passphrase, const QString &source, const QString &destination);
    CryptResult DecryptOneFile(QByteArrayView passphrase, const QString &source, const QString &destination);

private:
    CryptResult run(bool encrypting, QByteArrayView passphrase, const QString &source,
                    const QString &destination);

    BlockCipher &m_cipher;
    std::function<ReplaceAnswer(const QString &destination)> m_replaceQuestion;
    const std::atomic<bool> *m_cancel = nullptr;
    std::atomic<qint64> *m_bytesDone = nullptr;
};

// What a run asks its user: whether to replace an existing file of an output's name, or to
// read the message of a file that failed (the run goes on once it has been read).
struct CryptQuestion
{
    enum Kind { Replace, Notice } kind = Replace;
    QString destination; // Replace
    QString message;     // Notice
};

// Encrypts or decrypts a list of files (source, destination) as one job, off the user
// interface thread. Each failing file's message is asked as a Notice, in turn, so that it is
// read before the next file runs; without a listener the questions are not asked (existing
// outputs are replaced, as cp does) and every file's result goes to the result hook only.
// A read or write error in the middle of a file ends the run (Failed, errorText() its
// message); Cancel (or Cancel at a question) ends it as Cancelled; either way the file being
// written leaves nothing behind.
class CryptJob : public core::Job
{
public:
    using Item = std::pair<QString, QString>; // source, destination
    // Borrows `cipher`, which must outlive the run; keeps the pass phrase until it goes.
    CryptJob(bool encrypting, BlockCipher &cipher, QByteArray passphrase, QList<Item> items);

    void setQuestionListener(core::JobQuestion<CryptQuestion, ReplaceAnswer>::Listener listener)
    {
        m_question.setListener(std::move(listener));
    }
    // Any thread: answers the waiting question (a Notice takes any answer).
    bool answer(ReplaceAnswer a) { return m_question.answer(a); }
    // Called on the job's thread after each file.
    void setResultHook(std::function<void(const Item &item, const CryptResult &result)> hook)
    {
        m_resultHook = std::move(hook);
    }

    bool encrypting() const { return m_encrypting; }
    // Files written so far (any thread).
    int filesDone() const { return m_filesDone.load(); }

    State run();

protected:
    void cancelled() override { m_question.release(); }

private:
    std::optional<ReplaceAnswer> ask(const CryptQuestion &q);

    bool m_encrypting;
    BlockCipher &m_cipher;
    SecretBytes m_passphrase;
    QList<Item> m_items;
    core::JobQuestion<CryptQuestion, ReplaceAnswer> m_question;
    std::function<void(const Item &, const CryptResult &)> m_resultHook;
    std::atomic<int> m_filesDone{0};
};

} // namespace crypto
