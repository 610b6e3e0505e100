#pragma once
// EncryptOneFile/DecryptOneFile: one file in, one file out, in the program's encrypted format
// (a 32-byte check header, then the data in Blowfish chaining mode). No widgets: the caller
// shows the returned message.
#include "crypto/engine/cipherbase.h"

#include <QByteArray>
#include <QString>

#include <functional>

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
    Cancelled, // the question about an existing file was cancelled; the run must end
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
};

} // namespace crypto
