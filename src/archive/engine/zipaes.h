#pragma once
// WinZip AES entries (AE-1, AE-2) judged from their stored bytes: the password verification
// value tells a wrong password, the authentication code (HMAC-SHA1 over the encrypted data)
// tells damage. AE-2 keeps no CRC, so for it the code is the only check of the data.
#include <QByteArray>

#include <atomic>
#include <functional>

namespace archive {

enum class AesCheck { Authentic, WrongPassword, Damaged, Cancelled };

// PBKDF2 with HMAC-SHA1 (RFC 8018), as the AES entries derive their keys; the first
// `skipBlocks` 20-byte blocks are left out (not computed).
QByteArray pbkdf2Sha1(const QByteArray &password, const QByteArray &salt, int iterations, int length,
                      int skipBlocks = 0);

// Checks an entry of `strength` (1, 2, 3: AES-128, -192, -256) whose `size` stored bytes (salt,
// verification value, encrypted data, authentication code) `read` hands over from `offset`.
AesCheck checkAesEntry(const std::function<bool(char *, qint64, qint64)> &read, qint64 offset, qint64 size,
                       int strength, const QByteArray &password, const std::atomic<bool> *cancel = nullptr);

} // namespace archive
