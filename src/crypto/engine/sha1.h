#pragma once
// SHA-1 (FIPS 180-1): the digest that turns a pass phrase into key material.
#include "crypto/engine/cipherbase.h"

#include <QtGlobal>

namespace crypto {

class Sha1 final : public HashFunction
{
    Q_OBJECT

public:
    explicit Sha1(QObject *parent = nullptr);
    ~Sha1() override;

    QString Algorithm() const override { return QStringLiteral("SHA1"); }
    int HashSize() const override { return 160; }

    void Start() override;
    void Wipe() override;
    void AddBytes(const void *data, qint64 count) override;
    // Writes the 20-byte digest, then wipes the state.
    void Finish(void *digest) override;

private:
    void compress(const uchar *block);

    quint32 m_h[5] = {};
    quint64 m_bits = 0;
    uchar m_buffer[64] = {};
    int m_fill = 0;
};

} // namespace crypto
