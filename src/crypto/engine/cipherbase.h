#pragma once
// Base classes of the cipher and digest components, and the memory wiping they share.
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstring>

namespace crypto {

// Constants of the encrypted file format. Every file ever written depends on them: never change.
// Bytes 20..31 of the key block (after the 20-byte SHA-1 of the pass phrase).
inline constexpr unsigned char KeyBlockFill = 0x00;
// Encrypted with the fresh key schedule, it gives the initial chaining value.
inline constexpr unsigned char ChainSeed[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Overwrites `size` bytes with `fill` in a way the optimiser cannot drop.
inline void SecureWipe(void *data, std::size_t size, unsigned char fill = 0)
{
    if (!data || size == 0)
        return;
    std::memset(data, fill, size);
    // The compiler must assume the asm reads the bytes, so the memset stays.
    asm volatile("" : : "r"(data) : "memory");
}

// A block cipher with the chaining modes the program uses. Errors are raised as core::AppError.
class BlockCipher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Algorithm READ Algorithm CONSTANT)
    Q_PROPERTY(int BlockSize READ BlockSize CONSTANT)
    Q_PROPERTY(int MaxKeySize READ MaxKeySize CONSTANT)

public:
    using QObject::QObject;

    virtual QString Algorithm() const = 0;
    virtual int BlockSize() const = 0;  // bits
    virtual int MaxKeySize() const = 0; // bits
    bool Initialized() const { return m_initialized; }

    // `chain` is one block, or null to derive the initial chaining value from the key.
    virtual void SetKey(const void *key, int sizeBits, const void *chain = nullptr) = 0;
    virtual void Wipe() = 0;
    virtual void ResetChain() = 0;
    virtual void EncryptBlock(const void *in, void *out) = 0;
    virtual void DecryptBlock(const void *in, void *out) = 0;
    virtual void EncryptCbc(const void *in, void *out, qint64 size) = 0;
    virtual void DecryptCbc(const void *in, void *out, qint64 size) = 0;
    virtual void EncryptCfb8(const void *in, void *out, qint64 size) = 0;
    virtual void DecryptCfb8(const void *in, void *out, qint64 size) = 0;

protected:
    bool m_initialized = false;
};

// A message digest: Start, AddBytes..., Finish.
class HashFunction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Algorithm READ Algorithm CONSTANT)
    Q_PROPERTY(int HashSize READ HashSize CONSTANT)

public:
    using QObject::QObject;

    virtual QString Algorithm() const = 0;
    virtual int HashSize() const = 0; // bits
    bool Initialized() const { return m_initialized; }

    virtual void Start() = 0;
    virtual void Wipe() = 0;
    virtual void AddBytes(const void *data, qint64 count) = 0;
    virtual void Finish(void *digest) = 0;

    void AddText(QByteArrayView bytes) { AddBytes(bytes.data(), bytes.size()); }
    // Hashes the text as UTF-8; the temporary copy is wiped.
    void AddText(const QString &text)
    {
        // rules: text, not a path (hashed text)
        QByteArray bytes = text.toUtf8();
        AddBytes(bytes.constData(), bytes.size());
        SecureWipe(bytes.data(), std::size_t(bytes.size()));
    }

protected:
    bool m_initialized = false;
};

} // namespace crypto
