#include "archive/engine/zipaes.h"

#include <QMessageAuthenticationCode>

namespace archive {

QByteArray pbkdf2Sha1(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, password);
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray u = salt;
        u.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        mac.reset();
        mac.addData(u);
        u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = char(t[k] ^ u[k]);
        }
        out.append(t);
    }
    out.truncate(length);
    return out;
}

AesCheck checkAesEntry(const std::function<bool(char *, qint64, qint64)> &read, qint64 offset, qint64 size,
                       int strength, const QByteArray &password, const std::atomic<bool> *cancel)
{
    if (strength < 1 || strength > 3)
        return AesCheck::Damaged;
    const int keyLength = 8 + 8 * strength; // 16, 24, 32 bytes
    const int saltLength = keyLength / 2;
    constexpr int kVerifier = 2, kCode = 10;
    const qint64 encrypted = size - saltLength - kVerifier - kCode;
    if (encrypted < 0)
        return AesCheck::Damaged;
    QByteArray head(saltLength + kVerifier, Qt::Uninitialized);
    QByteArray code(kCode, Qt::Uninitialized);
    if (!read(head.data(), head.size(), offset) || !read(code.data(), kCode, offset + size - kCode))
        return AesCheck::Damaged;
    const QByteArray keys = pbkdf2Sha1(password, head.left(saltLength), 1000, 2 * keyLength + kVerifier);
    if (keys.mid(2 * keyLength) != head.mid(saltLength))
        return AesCheck::WrongPassword;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, keys.mid(keyLength, keyLength));
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (qint64 at = 0; at < encrypted;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return AesCheck::Cancelled;
        const qint64 n = qMin<qint64>(chunk.size(), encrypted - at);
        if (!read(chunk.data(), n, offset + head.size() + at))
            return AesCheck::Damaged;
        mac.addData(chunk.constData(), n);
        at += n;
    }
    return mac.result().left(kCode) == code ? AesCheck::Authentic : AesCheck::Damaged;
}

} // namespace archive
