#pragma once
// Blowfish (64-bit block, 16 rounds, 32..448-bit key) with the program's chaining mode.
#include "crypto/engine/cipherbase.h"

#include <QtGlobal>

namespace crypto {

// Full blocks are chained in CBC; a final partial block of r bytes is XORed with the first r
// bytes of E(V) and leaves V unchanged. V carries over between calls, so data handed over in
// pieces of a multiple of 8 bytes gives the same result as one call.
class Blowfish final : public BlockCipher
{
    Q_OBJECT

public:
    explicit Blowfish(QObject *parent = nullptr);
    ~Blowfish() override;

    QString Algorithm() const override { return QStringLiteral("Blowfish"); }
    int BlockSize() const override { return 64; }
    int MaxKeySize() const override { return 448; }

    void SetKey(const void *key, int sizeBits, const void *chain = nullptr) override;
    void Wipe() override;
    void ResetChain() override;
    void EncryptBlock(const void *in, void *out) override;
    void DecryptBlock(const void *in, void *out) override;
    void EncryptCbc(const void *in, void *out, qint64 size) override;
    void DecryptCbc(const void *in, void *out, qint64 size) override;
    void EncryptCfb8(const void *in, void *out, qint64 size) override;
    void DecryptCfb8(const void *in, void *out, qint64 size) override;

private:
    void checkInitialized() const;
    void encrypt(quint32 &l, quint32 &r) const;
    void decrypt(quint32 &l, quint32 &r) const;

    // S-boxes first: the round function indexes them from one base pointer.
    struct alignas(64) Schedule
    {
        quint32 S[4 * 256];
        quint32 P[18];
    } m_key;
    quint64 m_initialChain = 0; // big-endian block value
    quint64 m_chain = 0;
};

} // namespace crypto
