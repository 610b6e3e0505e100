/*
 * Blowfish over 64-bit blocks, each split into two big-endian 32-bit halves, with ECB block calls,
 * CBC and 8-bit CFB. SetKey must come first: it builds the P and S tables and the chain value, and
 * until then every block and mode call throws. The CBC and CFB calls advance m_chain, so
 * successive calls continue one stream, and ResetChain returns to the chain value SetKey set.
 */
#include "crypto/engine/blowfish.h"

#include "core/apperror.h"
#include "crypto/engine/blowfishtables.h"

#include <QtEndian>
#include <cstring>

namespace crypto {

namespace {

// The round function over the four S-boxes, indexed by the bytes of x without bounds checks.
// Separate base pointers let each byte index fold into one addressed load.
#define QV_BF_F(x) (((S0[(x) >> 24] + S1[uchar((x) >> 16)]) ^ S2[uchar((x) >> 8)]) + S3[uchar(x)])

// Sixteen Feistel rounds, each XORing one half with F of the other and a P word; P[0] enters on
// the left half, and the last line swaps the halves back and applies P[17].
[[gnu::always_inline]] inline void encipher(const quint32 *__restrict S, const quint32 *__restrict P,
                                            quint32 &left, quint32 &right)
{
    const quint32 *S0 = S, *S1 = S + 256, *S2 = S + 512, *S3 = S + 768;
    quint32 l = left ^ P[0];
    quint32 r = right;
    r ^= QV_BF_F(l) ^ P[1];
    l ^= QV_BF_F(r) ^ P[2];
    r ^= QV_BF_F(l) ^ P[3];
    l ^= QV_BF_F(r) ^ P[4];
    r ^= QV_BF_F(l) ^ P[5];
    l ^= QV_BF_F(r) ^ P[6];
    r ^= QV_BF_F(l) ^ P[7];
    l ^= QV_BF_F(r) ^ P[8];
    r ^= QV_BF_F(l) ^ P[9];
    l ^= QV_BF_F(r) ^ P[10];
    r ^= QV_BF_F(l) ^ P[11];
    l ^= QV_BF_F(r) ^ P[12];
    r ^= QV_BF_F(l) ^ P[13];
    l ^= QV_BF_F(r) ^ P[14];
    r ^= QV_BF_F(l) ^ P[15];
    l ^= QV_BF_F(r) ^ P[16];
    left = r ^ P[17];
    right = l;
}

// The inverse of encipher: the same rounds, with P taken from P[17] down to P[0].
[[gnu::always_inline]] inline void decipher(const quint32 *__restrict S, const quint32 *__restrict P,
                                            quint32 &left, quint32 &right)
{
    const quint32 *S0 = S, *S1 = S + 256, *S2 = S + 512, *S3 = S + 768;
    quint32 l = left ^ P[17];
    quint32 r = right;
    r ^= QV_BF_F(l) ^ P[16];
    l ^= QV_BF_F(r) ^ P[15];
    r ^= QV_BF_F(l) ^ P[14];
    l ^= QV_BF_F(r) ^ P[13];
    r ^= QV_BF_F(l) ^ P[12];
    l ^= QV_BF_F(r) ^ P[11];
    r ^= QV_BF_F(l) ^ P[10];
    l ^= QV_BF_F(r) ^ P[9];
    r ^= QV_BF_F(l) ^ P[8];
    l ^= QV_BF_F(r) ^ P[7];
    r ^= QV_BF_F(l) ^ P[6];
    l ^= QV_BF_F(r) ^ P[5];
    r ^= QV_BF_F(l) ^ P[4];
    l ^= QV_BF_F(r) ^ P[3];
    r ^= QV_BF_F(l) ^ P[2];
    l ^= QV_BF_F(r) ^ P[1];
    left = r ^ P[0];
    right = l;
}

#undef QV_BF_F

// A block's first four bytes form the left half, whatever the host byte order.
inline quint32 load32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}
inline void store32(uchar *p, quint32 v)
{
    qToBigEndian<quint32>(v, p);
}

} // namespace

Blowfish::Blowfish(QObject *parent) : BlockCipher(parent)
{
    SecureWipe(&m_key, sizeof m_key);
}

Blowfish::~Blowfish()
{
    if (m_initialized)
        Wipe();
}

void Blowfish::checkInitialized() const
{
    if (!m_initialized)
        throw core::AppError(QStringLiteral("Blowfish: Not initialized"));
}

// This skips the initialized check because SetKey calls it while building the schedule, before
// m_initialized is set.
void Blowfish::encrypt(quint32 &l, quint32 &r) const
{
    encipher(m_key.S, m_key.P, l, r);
}
void Blowfish::decrypt(quint32 &l, quint32 &r) const
{
    decipher(m_key.S, m_key.P, l, r);
}

void Blowfish::SetKey(const void *key, int sizeBits, const void *chain)
{
    // A rekey first wipes the old schedule, so if the size check throws, the object is left
    // uninitialized.
    if (m_initialized)
        Wipe();
    if (sizeBits <= 0 || sizeBits > MaxKeySize() || sizeBits % 8 != 0)
        throw core::AppError(QStringLiteral("Blowfish: Invalid key size - %1").arg(sizeBits));

    std::memcpy(m_key.P, blowfishtables::InitP, sizeof m_key.P);
    std::memcpy(m_key.S, blowfishtables::InitS, sizeof m_key.S);

    // The key bytes, taken cyclically and big-endian, are XORed into the P-array.
    const auto *k = static_cast<const uchar *>(key);
    const int length = sizeBits / 8;
    int j = 0;
    // Example: a 40-bit key gives a length of 5. The 18 P words take 72 key bytes, so j wraps to 0
    // after every fifth byte.
    for (quint32 &p : m_key.P) {
        quint32 data = 0;
        for (int b = 0; b < 4; ++b) {
            data = (data << 8) | k[j];
            j = (j + 1) % length;
        }
        p ^= data;
    }
    // Then P and S are replaced in turn by the encryption of the running block.
    quint32 l = 0, r = 0;
    // Each encryption runs on the partly replaced P and S, so each step depends on the ones before
    // it: 9 encryptions fill P and 512 fill S.
    for (int i = 0; i < 18; i += 2) {
        encrypt(l, r);
        m_key.P[i] = l;
        m_key.P[i + 1] = r;
    }
    for (int i = 0; i < 4 * 256; i += 2) {
        encrypt(l, r);
        m_key.S[i] = l;
        m_key.S[i + 1] = r;
    }

    // A given chain is read as 8 big-endian bytes. Without one, the chain is ChainSeed enciphered
    // under this key, so it differs from key to key.
    if (chain) {
        m_initialChain = qFromBigEndian<quint64>(chain);
    } else {
        quint32 cl = load32(ChainSeed), cr = load32(ChainSeed + 4);
        encrypt(cl, cr);
        m_initialChain = (quint64(cl) << 32) | cr;
    }
    m_chain = m_initialChain;
    m_initialized = true;
}

void Blowfish::Wipe()
{
    SecureWipe(&m_key, sizeof m_key, 0xFF);
    SecureWipe(&m_initialChain, sizeof m_initialChain, 0xFF);
    SecureWipe(&m_chain, sizeof m_chain, 0xFF);
    m_initialized = false;
}

void Blowfish::ResetChain()
{
    m_chain = m_initialChain;
}

// One ECB block that neither reads nor changes the chain. Both halves are loaded before any store,
// so in and out may be the same buffer.
void Blowfish::EncryptBlock(const void *in, void *out)
{
    checkInitialized();
    const auto *src = static_cast<const uchar *>(in);
    auto *dst = static_cast<uchar *>(out);
    quint32 l = load32(src), r = load32(src + 4);
    encrypt(l, r);
    store32(dst, l);
    store32(dst + 4, r);
}

void Blowfish::DecryptBlock(const void *in, void *out)
{
    checkInitialized();
    const auto *src = static_cast<const uchar *>(in);
    auto *dst = static_cast<uchar *>(out);
    quint32 l = load32(src), r = load32(src + 4);
    decrypt(l, r);
    store32(dst, l);
    store32(dst + 4, r);
}

void Blowfish::EncryptCbc(const void *in, void *out, qint64 size)
{
    checkInitialized();
    const auto *src = static_cast<const uchar *>(in);
    auto *dst = static_cast<uchar *>(out);
    const quint32 *S = m_key.S;
    const quint32 *P = m_key.P;
    quint32 vl = quint32(m_chain >> 32), vr = quint32(m_chain);
    // Each plaintext block is XORed with the previous ciphertext, held in vl:vr, and then
    // enciphered; the result is the chain for the next block.
    for (qint64 n = size / 8; n > 0; --n, src += 8, dst += 8) {
        vl ^= load32(src);
        vr ^= load32(src + 4);
        encipher(S, P, vl, vr);
        store32(dst, vl);
        store32(dst + 4, vr);
    }
    m_chain = (quint64(vl) << 32) | vr;
    // A tail under 8 bytes is XORed with the encipherment of the chain, so the output is as long
    // as the input. It does not advance m_chain. Example: size 20 gives two blocks and a 4-byte
    // tail.
    if (const int rest = int(size % 8)) {
        quint32 kl = vl, kr = vr;
        encipher(S, P, kl, kr);
        uchar pad[8];
        store32(pad, kl);
        store32(pad + 4, kr);
        for (int i = 0; i < rest; ++i)
            dst[i] = src[i] ^ pad[i];
        SecureWipe(pad, sizeof pad);
    }
}

void Blowfish::DecryptCbc(const void *in, void *out, qint64 size)
{
    checkInitialized();
    const auto *src = static_cast<const uchar *>(in);
    auto *dst = static_cast<uchar *>(out);
    const quint32 *S = m_key.S;
    const quint32 *P = m_key.P;
    quint32 vl = quint32(m_chain >> 32), vr = quint32(m_chain);
    // Blocks do not depend on each other here, so two are deciphered side by side.
    qint64 n = size / 8;
    // Two blocks per pass: block 0 is XORed with the incoming chain and block 1 with ciphertext 0,
    // and the chain becomes ciphertext 1. Example: size 24 gives one pair, then the single block
    // below.
    for (; n >= 2; n -= 2, src += 16, dst += 16) {
        const quint32 c0l = load32(src), c0r = load32(src + 4);
        const quint32 c1l = load32(src + 8), c1r = load32(src + 12);
        quint32 p0l = c0l, p0r = c0r, p1l = c1l, p1r = c1r;
        decipher(S, P, p0l, p0r);
        decipher(S, P, p1l, p1r);
        store32(dst, p0l ^ vl);
        store32(dst + 4, p0r ^ vr);
        store32(dst + 8, p1l ^ c0l);
        store32(dst + 12, p1r ^ c0r);
        vl = c1l;
        vr = c1r;
    }
    if (n == 1) {
        const quint32 cl = load32(src), cr = load32(src + 4);
        quint32 pl = cl, pr = cr;
        decipher(S, P, pl, pr);
        store32(dst, pl ^ vl);
        store32(dst + 4, pr ^ vr);
        vl = cl;
        vr = cr;
        src += 8;
        dst += 8;
    }
    m_chain = (quint64(vl) << 32) | vr;
    if (const int rest = int(size % 8)) {
        quint32 kl = vl, kr = vr;
        // This uses encipher, not decipher, because the tail's pad must equal the one EncryptCbc
        // XORed in.
        encipher(S, P, kl, kr);
        uchar pad[8];
        store32(pad, kl);
        store32(pad + 4, kr);
        for (int i = 0; i < rest; ++i)
            dst[i] = src[i] ^ pad[i];
        SecureWipe(pad, sizeof pad);
    }
}

void Blowfish::EncryptCfb8(const void *in, void *out, qint64 size)
{
    checkInitialized();
    const auto *src = static_cast<const uchar *>(in);
    auto *dst = static_cast<uchar *>(out);
    // Each byte costs one encryption of the register, and the top byte of its left half is the
    // keystream byte. The register then shifts in the ciphertext byte.
    for (qint64 i = 0; i < size; ++i) {
        quint32 l = quint32(m_chain >> 32), r = quint32(m_chain);
        encrypt(l, r);
        const uchar c = src[i] ^ uchar(l >> 24);
        dst[i] = c;
        m_chain = (m_chain << 8) | c;
    }
}

void Blowfish::DecryptCfb8(const void *in, void *out, qint64 size)
{
    checkInitialized();
    const auto *src = static_cast<const uchar *>(in);
    auto *dst = static_cast<uchar *>(out);
    for (qint64 i = 0; i < size; ++i) {
        quint32 l = quint32(m_chain >> 32), r = quint32(m_chain);
        // Decryption also encrypts the register and shifts in the ciphertext byte, so both sides
        // keep the same register.
        encrypt(l, r);
        const uchar c = src[i];
        dst[i] = c ^ uchar(l >> 24);
        m_chain = (m_chain << 8) | c;
    }
}

} // namespace crypto
