/*
 * SHA-1 over a byte stream. Start loads the initial hash words and marks the state ready. AddBytes
 * gathers input in a 64-byte buffer and runs compress on each full block. Finish pads the last
 * block, writes the 20-byte digest and wipes all state. AddBytes or Finish before Start, or again
 * after Finish, throws AppError.
 */
#include "crypto/engine/sha1.h"

#include "core/apperror.h"

#include <QtEndian>
#include <cstring>

namespace crypto {

namespace {

// n must be 1..31: a shift by 32 would be undefined; callers pass 1, 5 and 30.
inline quint32 rol(quint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

[[noreturn]] void notInitialized()
{
    throw core::AppError(QStringLiteral("SHA1: Not initialized"));
}

} // namespace

Sha1::Sha1(QObject *parent) : HashFunction(parent) {}

Sha1::~Sha1()
{
    Wipe();
}

void Sha1::Start()
{
    // Clears any earlier partial message, so Start always begins a fresh digest.
    Wipe();
    m_h[0] = 0x67452301;
    m_h[1] = 0xEFCDAB89;
    m_h[2] = 0x98BADCFE;
    m_h[3] = 0x10325476;
    m_h[4] = 0xC3D2E1F0;
    m_initialized = true;
}

void Sha1::Wipe()
{
    SecureWipe(m_h, sizeof m_h);
    SecureWipe(&m_bits, sizeof m_bits);
    SecureWipe(m_buffer, sizeof m_buffer);
    m_fill = 0;
    m_initialized = false;
}

void Sha1::compress(const uchar *block)
{
    quint32 w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = qFromBigEndian<quint32>(block + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    quint32 a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    for (int t = 0; t < 80; ++t) {
        quint32 f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const quint32 temp = rol(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = temp;
    }
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
    // The schedule holds words taken from the input, so it is wiped before the stack frame is
    // freed.
    SecureWipe(w, sizeof w);
}

void Sha1::AddBytes(const void *data, qint64 count)
{
    if (!m_initialized)
        notInitialized();
    const auto *p = static_cast<const uchar *>(data);
    // The length is counted in bits before buffering and wraps modulo 2^64, as the padding needs.
    m_bits += quint64(count) * 8;
    while (count > 0) {
        // With m_fill 60 and count 10: take 4, compress, then take 6 into an empty buffer.
        const int take = int(qMin<qint64>(64 - m_fill, count));
        std::memcpy(m_buffer + m_fill, p, size_t(take));
        m_fill += take;
        p += take;
        count -= take;
        if (m_fill == 64) {
            compress(m_buffer);
            m_fill = 0;
        }
    }
}

void Sha1::Finish(void *digest)
{
    if (!m_initialized)
        notInitialized();
    // Padding: a 1 bit, zeros up to 56 mod 64, then the message length in bits, big-endian.
    const quint64 bits = m_bits;
    m_buffer[m_fill++] = 0x80;
    // With 56 bytes buffered, the 0x80 makes 57, leaving no room for the 8-byte length, so an
    // extra block is compressed.
    if (m_fill > 56) {
        std::memset(m_buffer + m_fill, 0, size_t(64 - m_fill));
        compress(m_buffer);
        m_fill = 0;
    }
    std::memset(m_buffer + m_fill, 0, size_t(56 - m_fill));
    qToBigEndian<quint64>(bits, m_buffer + 56);
    compress(m_buffer);
    auto *out = static_cast<uchar *>(digest);
    for (int i = 0; i < 5; ++i)
        qToBigEndian<quint32>(m_h[i], out + 4 * i);
    Wipe();
}

} // namespace crypto
