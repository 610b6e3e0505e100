/*
 * Derives WinZip AES keys with PBKDF2-HMAC-SHA1 and checks an AES entry's stored bytes against a
 * password. A private SHA-1 keeps its state as five words, so pbkdf2Sha1 keys HMAC's inner and
 * outer pads once and resumes from those states for every round. finish pads and completes a copy
 * of such a state. checkAesEntry reads the salt, verifier and trailing code through the caller's
 * read callback, derives only the key blocks it needs, compares the verifier, then streams the
 * encrypted bytes through an HMAC and compares the code.
 */
#include "archive/engine/zipaes.h"

#include "crypto/engine/cipherbase.h"

#include <QMessageAuthenticationCode>

#include <cstring>

namespace archive {

namespace {

// SHA-1 (FIPS 180-4) kept as its five words, so HMAC's two keyed states are computed once and
// every PBKDF2 round costs two compressions: a thousand rounds run for each AES entry.
struct Sha1Words
{
    quint32 h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
};

quint32 rol(quint32 x, int n)
{
    // Only called with n of 1, 5 and 30, so neither shift is by 32.
    return (x << n) | (x >> (32 - n));
}

void compress(Sha1Words &s, const uchar *block)
{
    // The 64-byte block read as sixteen big-endian words; from round 16 on QV_W overwrites w[t &
    // 15] in place once its old value is no longer needed.
    quint32 w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = quint32(block[4 * t]) << 24 | quint32(block[4 * t + 1]) << 16 |
               quint32(block[4 * t + 2]) << 8 | block[4 * t + 3];
    quint32 a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4];
    // Unrolled, with the message schedule in a ring of sixteen words: four times the speed of
    // the loop with its branch per round.
// clang-format off
#define QV_W(t) ((t) < 16 ? w[t] : (w[(t) & 15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ \
                                                       w[((t) + 2) & 15] ^ w[(t) & 15], 1)))
#define QV_R(f, k, t) { const quint32 x = rol(a, 5) + (f) + e + (k) + QV_W(t); \
                        e = d; d = c; c = rol(b, 30); b = a; a = x; }
#define QV_R5(f, k, t) QV_R(f, k, t) QV_R(f, k, (t) + 1) QV_R(f, k, (t) + 2) QV_R(f, k, (t) + 3) \
                       QV_R(f, k, (t) + 4)
#define QV_R20(f, k, t) QV_R5(f, k, t) QV_R5(f, k, (t) + 5) QV_R5(f, k, (t) + 10) QV_R5(f, k, (t) + 15)
    // Each call runs twenty of the eighty rounds with its own mixing function and constant; t
    // carries the round number so QV_W knows when to start extending the schedule.
    QV_R20(d ^ (b & (c ^ d)), 0x5A827999u, 0)
    QV_R20(b ^ c ^ d, 0x6ED9EBA1u, 20)
    QV_R20((b & c) | (d & (b | c)), 0x8F1BBCDCu, 40)
    QV_R20(b ^ c ^ d, 0xCA62C1D6u, 60)
#undef QV_R20
#undef QV_R5
#undef QV_R
#undef QV_W
    // clang-format on
    s.h[0] += a;
    s.h[1] += b;
    s.h[2] += c;
    s.h[3] += d;
    s.h[4] += e;
}

// Hashes `data` after `s` has taken `before` bytes (whole blocks); the 20-byte digest.
void finish(Sha1Words s, qint64 before, const uchar *data, qint64 size, uchar *digest)
{
    // The bit length counts the bytes the state already took, so resuming after HMAC's 64-byte
    // keyed pad gives the digest of pad plus data.
    const qint64 bits = (before + size) * 8;
    for (; size >= 64; size -= 64, data += 64)
        compress(s, data);
    uchar last[128] = {};
    std::memcpy(last, data, size_t(size));
    last[size] = 0x80;
    // The tail needs the leftover bytes, 0x80 and the 8-byte length: 55 leftover bytes fit one
    // block (55 + 9 = 64), 56 need two.
    const int blocks = size + 9 > 64 ? 2 : 1;
    // The length goes big-endian into the last eight bytes of the final block; the zeros between
    // come from the zero-initialised buffer.
    for (int i = 0; i < 8; ++i)
        last[blocks * 64 - 1 - i] = uchar(bits >> (8 * i));
    for (int i = 0; i < blocks; ++i)
        compress(s, last + 64 * i);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uchar(s.h[i] >> (24 - 8 * j));
}

} // namespace

QByteArray pbkdf2Sha1(const QByteArray &password, const QByteArray &salt, int iterations, int length,
                      int skipBlocks)
{
    // HMAC's inner and outer states, keyed once.
    uchar key[64] = {};
    // As HMAC requires, a password longer than the 64-byte block is replaced by its SHA-1 digest;
    // a shorter one is zero-padded.
    if (password.size() > 64)
        finish({}, 0, reinterpret_cast<const uchar *>(password.constData()), password.size(), key);
    else
        std::memcpy(key, password.constData(), size_t(password.size()));
    Sha1Words inner, outer;
    uchar pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x36;
    compress(inner, pad);
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x5c;
    compress(outer, pad);
    // Each call resumes from copies of the keyed states (finish takes them by value), so inner and
    // outer never change, and out may alias data because the inner digest lands in `in` before out
    // is written.
    auto hmac = [&](const uchar *data, qint64 size, uchar *out) {
        uchar in[20];
        finish(inner, 64, data, size, in);
        finish(outer, 64, in, 20, out);
    };

    QByteArray out;
    QByteArray first = salt + QByteArray(4, '\0');
    // Block numbers start at skipBlocks + 1, so with skipBlocks 1 the first block computed is
    // PBKDF2's second, and out holds the key material from byte 20 on.
    for (quint32 block = quint32(skipBlocks) + 1; out.size() < length; ++block) {
        for (int i = 0; i < 4; ++i)
            first[salt.size() + i] = char(block >> (24 - 8 * i));
        uchar u[20], t[20];
        hmac(reinterpret_cast<const uchar *>(first.constData()), first.size(), u);
        std::memcpy(t, u, 20);
        // PBKDF2's F: U1 is HMAC of salt and block number, each further U is HMAC of the previous
        // one, and T is the XOR of them all.
        for (int i = 1; i < iterations; ++i) {
            hmac(u, 20, u);
            for (int k = 0; k < 20; ++k)
                t[k] ^= u[k];
        }
        out.append(reinterpret_cast<const char *>(t), 20);
    }
    // Whole 20-byte blocks were made; the last one is cut to the asked length.
    out.truncate(length);
    crypto::SecureWipe(key, sizeof key);
    crypto::SecureWipe(pad, sizeof pad);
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
    // The stored layout is salt, 2-byte verifier, encrypted data, 10-byte code; for strength 3 the
    // data is size - 28 bytes.
    const qint64 encrypted = size - saltLength - kVerifier - kCode;
    if (encrypted < 0)
        return AesCheck::Damaged;
    QByteArray head(saltLength + kVerifier, Qt::Uninitialized);
    QByteArray code(kCode, Qt::Uninitialized);
    if (!read(head.data(), head.size(), offset) || !read(code.data(), kCode, offset + size - kCode))
        return AesCheck::Damaged;
    // The encryption key comes first and is not needed here: its whole blocks are skipped.
    const int skip = keyLength / 20;
    // The derived material is encryption key, authentication key, verifier. For strength 3
    // (keyLength 32) skip is 1, so 46 bytes are derived from byte 20: the auth key sits at 12 to
    // 44 and the verifier at 44. For strength 1, skip is 0 and the auth key starts at 16.
    const QByteArray keys =
        pbkdf2Sha1(password, head.left(saltLength), 1000, 2 * keyLength + kVerifier - 20 * skip, skip);
    const int authAt = keyLength - 20 * skip;
    // A two-byte verifier can also match by chance; the code check then returns Damaged.
    if (keys.mid(authAt + keyLength) != head.mid(saltLength))
        return AesCheck::WrongPassword;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, keys.mid(authAt, keyLength));
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    // Reads in 256 KiB chunks starting after salt and verifier, and checks the cancel flag before
    // each one.
    for (qint64 at = 0; at < encrypted;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return AesCheck::Cancelled;
        const qint64 n = qMin<qint64>(chunk.size(), encrypted - at);
        if (!read(chunk.data(), n, offset + head.size() + at))
            return AesCheck::Damaged;
        mac.addData(chunk.constData(), n);
        at += n;
    }
    // Only the first ten bytes of the HMAC are stored, so only they are compared.
    return mac.result().left(kCode) == code ? AesCheck::Authentic : AesCheck::Damaged;
}

} // namespace archive
