// SHA-1 and Blowfish against the published test vectors, and Blowfish's chaining against OpenSSL.
#include "core/apperror.h"
#include "crypto/engine/blowfish.h"
#include "crypto/engine/sha1.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace crypto;

namespace {

// Hashes data in one piece in the Start, AddBytes, Finish order the digest needs, and returns the
// 20 raw digest bytes.
QByteArray sha1(const QByteArray &data)
{
    Sha1 h;
    h.Start();
    h.AddBytes(data.constData(), data.size());
    QByteArray out(20, '\0');
    h.Finish(out.data());
    return out;
}

// Deterministic bytes whose seed depends only on size. Equal sizes give equal bytes, so callers
// ask for different lengths when key, IV and data must differ.
QByteArray randomBytes(int size)
{
    QByteArray b(size, '\0');
    QRandomGenerator gen(size * 7919u + 1);
    for (auto &c : b)
        c = char(gen.bounded(256));
    return b;
}

// Runs `openssl enc` over `input`; empty on failure.
QByteArray openssl(const QStringList &args, const QByteArray &input)
{
    QProcess p;
    // Padding is switched off so whole blocks come out the same length they went in. Blowfish sits
    // in OpenSSL 3's legacy provider, and the default provider is named too, because naming any
    // provider explicitly leaves the default one unloaded.
    p.start(QStringLiteral("openssl"),
            QStringList{QStringLiteral("enc")} + args +
                QStringList{QStringLiteral("-nopad"), QStringLiteral("-provider"), QStringLiteral("legacy"),
                            QStringLiteral("-provider"), QStringLiteral("default")});
    // If openssl cannot start, the empty result makes the callers' size checks fail.
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    // Waits up to 60 seconds, since the megabyte row pipes 1 MiB through.
    p.waitForFinished(60000);
    // Shows openssl's error text so a failing row can be diagnosed.
    if (p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

} // namespace

// Checks the SHA-1 and Blowfish engines: fixed vectors, agreement with QCryptographicHash and the
// openssl tool, chaining across calls, and the errors raised for bad key sizes or unstarted state.
class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void sha1Vectors_data();
    void sha1Vectors();
    void sha1SplitInputsAndErrors();
    void blowfishEcb_data();
    void blowfishEcb();
    void blowfishVariableKey_data();
    void blowfishVariableKey();
    void blowfishCbcPublishedVector();
    void blowfishCbcAgainstOpenssl_data();
    void blowfishCbcAgainstOpenssl();
    void blowfishChainAcrossCallsAndReset();
    void blowfishDefaultChainIsEncryptedSeed();
    void blowfishCfb8();
    void blowfishErrors_data();
    void blowfishErrors();
};

void TestCipher::sha1Vectors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    // FIPS 180-1 appendices A, B and C.
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    QTest::newRow("million a") << QByteArray(1000000, 'a')
                               << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    QTest::newRow("empty") << QByteArray() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Padding boundaries: 55 bytes fit one block, 56 need a second.
    QTest::newRow("55") << QByteArray(55, 'x')
                        << QCryptographicHash::hash(QByteArray(55, 'x'), QCryptographicHash::Sha1).toHex();
    // SHA-1 padding adds a 0x80 byte and an 8-byte length. So 55 + 1 + 8 = 64 fills one block
    // exactly, while 56 + 1 + 8 = 65 spills into a second. The expected digests come from
    // QCryptographicHash.
    QTest::newRow("56") << QByteArray(56, 'x')
                        << QCryptographicHash::hash(QByteArray(56, 'x'), QCryptographicHash::Sha1).toHex();
}

void TestCipher::sha1Vectors()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    QCOMPARE(sha1(input).toHex(), digest);
}

void TestCipher::sha1SplitInputsAndErrors()
{
    // 100000 bytes, fed in pieces whose sizes follow step -> step * 3 % 257 + 1: 1, 4, 13, 40,
    // 121, 107, 65, 196 and on, all between 1 and 257.
    const QByteArray data = randomBytes(100000);
    Sha1 h;
    // HashSize is in bits: 160 bits for the 20-byte digest.
    QCOMPARE(h.Algorithm(), QStringLiteral("SHA1"));
    QCOMPARE(h.HashSize(), 160);
    h.Start();
    // Uneven pieces cross the 64-byte block buffer in every way.
    for (int pos = 0, step = 1; pos < data.size(); pos += step, step = step * 3 % 257 + 1)
        h.AddBytes(data.constData() + pos, qMin<qint64>(step, data.size() - pos));
    QByteArray out(20, '\0');
    h.Finish(out.data());
    QCOMPARE(out, QCryptographicHash::hash(data, QCryptographicHash::Sha1));
    // The same object is started again after Finish and reused for a second digest.
    h.Start();
    h.AddText(QStringLiteral("Grüße")); // the text's UTF-8 bytes
    h.Finish(out.data());
    QCOMPARE(out, sha1(QStringLiteral("Grüße").toUtf8()));

    // Finish leaves the digest wiped: a further use must start again.
    QVERIFY(!h.Initialized());
    // Each call must throw core::AppError; reaching QFAIL means it returned normally.
    try {
        h.AddBytes("a", 1);
        QFAIL("AddBytes on a finished digest must fail");
    } catch (const core::AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("SHA1: Not initialized"));
    }
    try {
        h.Finish(out.data());
        QFAIL("Finish on an unstarted digest must fail");
    } catch (const core::AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("SHA1: Not initialized"));
    }
}

// Each hex string is 16 digits, so key, plaintext and ciphertext are 8 bytes apiece.
void TestCipher::blowfishEcb_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Eric Young's ECB test data, as published with the cipher.
    static const char *rows[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    // Rows are named by their 1-based position in the table, so a failure points at its row.
    int n = 0;
    for (const auto &r : rows)
        QTest::newRow(QByteArray::number(++n).constData())
            << QByteArray::fromHex(r[0]) << QByteArray::fromHex(r[1]) << QByteArray::fromHex(r[2]);
}

void TestCipher::blowfishEcb()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    Blowfish bf;
    // SetKey takes the key length in bits: an 8-byte key gives 64.
    bf.SetKey(key.constData(), int(key.size() * 8));
    QByteArray out(8, '\0');
    bf.EncryptBlock(plain.constData(), out.data());
    QCOMPARE(out.toHex(), cipher.toHex());
    // Input and output share one pointer, so the block functions must allow decrypting in place.
    bf.DecryptBlock(out.constData(), out.data()); // in place
    QCOMPARE(out.toHex(), plain.toHex());
}

void TestCipher::blowfishVariableKey_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("cipher");
    // Eric Young's set_key data: the first n bytes of one key, plaintext FEDCBA9876543210.
    static const char *rows[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
        "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
        "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
        "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    // Rows with keys of 1 to 24 bytes, that is 8 to 192 bits, all prefixes of the same 24-byte
    // key.
    for (int i = 0; i < 24; ++i)
        QTest::newRow(QByteArray::number(i + 1).constData()) << (i + 1) << QByteArray::fromHex(rows[i]);
}

void TestCipher::blowfishVariableKey()
{
    QFETCH(int, length);
    QFETCH(QByteArray, cipher);
    const QByteArray key =
        QByteArray::fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677").left(length);
    Blowfish bf;
    bf.SetKey(key.constData(), length * 8);
    QByteArray out(8, '\0');
    bf.EncryptBlock(QByteArray::fromHex("FEDCBA9876543210").constData(), out.data());
    QCOMPARE(out.toHex(), cipher.toHex());
}

void TestCipher::blowfishCbcPublishedVector()
{
    // The chaining-mode data of the same set: 29 bytes, so the last 5 are a partial block.
    const QByteArray key = QByteArray::fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const QByteArray iv = QByteArray::fromHex("FEDCBA9876543210");
    const QByteArray data("7654321 Now is the time for ", 29);
    Blowfish bf;
    // The third argument is the IV, the chain value the first block starts from.
    bf.SetKey(key.constData(), 128, iv.constData());
    QByteArray out(data.size(), '\0');
    // First only the three whole blocks, then, after ResetChain, all 29 bytes. The first 24 output
    // bytes must agree, which shows that ResetChain puts the chain back to the IV.
    bf.EncryptCbc(data.constData(), out.data(), 24);
    QCOMPARE(out.left(24).toHex().toUpper(), QByteArray("6B77B4D63006DEE605B156E27403979358DEB9E7154616D9"));
    bf.ResetChain();
    bf.EncryptCbc(data.constData(), out.data(), data.size());
    QCOMPARE(out.left(24).toHex().toUpper(), QByteArray("6B77B4D63006DEE605B156E27403979358DEB9E7154616D9"));
    // The partial block is the plaintext XORed with E(last cipher block).
    QByteArray pad(8, '\0');
    // Bytes 16 to 23 are the last whole cipher block; encrypting it gives the pad for bytes 24 to
    // 28.
    bf.EncryptBlock(out.constData() + 16, pad.data());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(char(out[24 + i]), char(data[24 + i] ^ pad[i]));
    bf.ResetChain();
    // Decrypting all 29 bytes in place from the reset chain undoes both the blocks and the 5-byte
    // tail.
    bf.DecryptCbc(out.constData(), out.data(), out.size());
    QCOMPARE(out, data);
}

void TestCipher::blowfishCbcAgainstOpenssl_data()
{
    // Sizes: one block, 1001 blocks, 5000 blocks plus 5 bytes, and 1 MiB plus one byte, which
    // makes 128 pieces of 8192 and a final 1-byte piece.
    QTest::addColumn<int>("size");
    QTest::newRow("one block") << 8;
    QTest::newRow("odd blocks") << 8 * 1001;
    QTest::newRow("partial tail") << 8 * 5000 + 5;
    QTest::newRow("megabyte and a byte") << (1 << 20) + 1;
}

void TestCipher::blowfishCbcAgainstOpenssl()
{
    QFETCH(int, size);
    const QByteArray data = randomBytes(size);
    // Lengths 16 + size % 7 and 8 + size % 5 give key and IV seeds other than the data's; for size
    // 8 they are drawn from 17 and 11 bytes.
    const QByteArray key = randomBytes(16 + size % 7).left(16); // openssl enc keys bf-cbc with 16 bytes
    const QByteArray iv = randomBytes(8 + size % 5).left(8);

    Blowfish bf;
    bf.SetKey(key.constData(), 128, iv.constData());
    QByteArray ours(size, '\0');
    // Pieces of 8192 bytes, as the file routines hand them over.
    for (int pos = 0; pos < size; pos += 8192)
        bf.EncryptCbc(data.constData() + pos, ours.data() + pos, qMin(8192, size - pos));

    // Whole-block length: for 40005 bytes, full is 40000 and the last 5 bytes form the tail.
    const int full = size / 8 * 8;
    // openssl is given only the whole blocks; the tail is checked on its own below.
    const QByteArray theirs =
        openssl({QStringLiteral("-bf-cbc"), QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                 QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                data.left(full));
    QCOMPARE(theirs.size(), full);
    QVERIFY(ours.left(full) == theirs);
    if (full < size) {
        // A tail of r bytes is the first r bytes of 64-bit CFB started from the last cipher block.
        const QByteArray lastIv = full ? theirs.right(8) : iv;
        const QByteArray tail =
            openssl({QStringLiteral("-bf-cfb"), QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                     QStringLiteral("-iv"), QString::fromLatin1(lastIv.toHex())},
                    data.mid(full));
        QCOMPARE(ours.mid(full).toHex(), tail.toHex());
    }

    // Decryption in place, in pieces, restores the data.
    bf.ResetChain();
    // Pieces of 8192 are multiples of 8, so only the last piece can hold a partial block and the
    // chain carries over between calls.
    for (int pos = 0; pos < size; pos += 8192)
        bf.DecryptCbc(ours.constData() + pos, ours.data() + pos, qMin(8192, size - pos));
    QVERIFY(ours == data);
}

void TestCipher::blowfishChainAcrossCallsAndReset()
{
    // 4099 bytes: 512 whole blocks and a 3-byte tail.
    const QByteArray data = randomBytes(4096 + 3);
    const QByteArray key = randomBytes(56);
    Blowfish bf;
    // 448 bits, the largest key, takes all 56 bytes; no IV is passed, so the default chain
    // applies.
    bf.SetKey(key.constData(), 448);
    QByteArray whole(data.size(), '\0');
    bf.EncryptCbc(data.constData(), whole.data(), data.size());

    // Pieces of a multiple of 8 bytes carry the chain from call to call.
    bf.ResetChain();
    QByteArray pieces(data.size(), '\0');
    // Pieces of 8, 2000 and 2091 bytes. Only the last holds a partial tail, so the split output
    // must equal the single call's.
    bf.EncryptCbc(data.constData(), pieces.data(), 8);
    bf.EncryptCbc(data.constData() + 8, pieces.data() + 8, 2000);
    bf.EncryptCbc(data.constData() + 2008, pieces.data() + 2008, data.size() - 2008);
    QVERIFY(pieces == whole);

    // Keying anew gives the same stream; a different key a different one.
    bf.SetKey(key.constData(), 448);
    // No ResetChain comes before this call, so the equality shows that SetKey itself restarts the
    // chain.
    bf.EncryptCbc(data.constData(), pieces.data(), data.size());
    QVERIFY(pieces == whole);
    QByteArray other = key;
    // Flipping the lowest bit of the last key byte must change the output, so byte 55 takes part
    // in the key schedule.
    other[55] = char(other[55] ^ 1);
    bf.SetKey(other.constData(), 448);
    bf.EncryptCbc(data.constData(), pieces.data(), data.size());
    QVERIFY(pieces != whole);
}

void TestCipher::blowfishDefaultChainIsEncryptedSeed()
{
    const QByteArray key = randomBytes(32);
    Blowfish bf;
    bf.SetKey(key.constData(), 256);
    // ChainSeed supplies 8 bytes; encrypting them under the key gives v, the chain value that a
    // key set without IV starts from.
    QByteArray seed(reinterpret_cast<const char *>(ChainSeed), 8);
    QByteArray v(8, '\0');
    bf.EncryptBlock(seed.constData(), v.data());

    // Fewer than 8 bytes: XORed with E(initial chain value).
    const QByteArray five("hello");
    QByteArray out(5, '\0');
    // A 5-byte input has no whole block, so each byte is XORed with E(v), the pad that the
    // partial-block rule takes from the current chain.
    bf.EncryptCbc(five.constData(), out.data(), 5);
    QByteArray pad(8, '\0');
    bf.EncryptBlock(v.constData(), pad.data());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(char(out[i]), char(five[i] ^ pad[i]));

    // One full block: CBC from the initial chain value.
    Blowfish withIv;
    // A second cipher keyed with v as explicit IV must produce the same first block.
    withIv.SetKey(key.constData(), 256, v.constData());
    const QByteArray block("8 bytes!");
    QByteArray a(8, '\0'), b(8, '\0');
    // ResetChain puts bf back to v after the 5-byte call, so both ciphers start from the same
    // chain.
    bf.ResetChain();
    bf.EncryptCbc(block.constData(), a.data(), 8);
    withIv.EncryptCbc(block.constData(), b.data(), 8);
    QCOMPARE(a.toHex(), b.toHex());
}

void TestCipher::blowfishCfb8()
{
    const QByteArray key = randomBytes(20);
    const QByteArray iv = randomBytes(8);
    const QByteArray data = randomBytes(77);
    Blowfish bf;
    QCOMPARE(bf.Algorithm(), QStringLiteral("Blowfish"));
    // BlockSize and MaxKeySize report bits: 64-bit blocks, keys up to 448 bits.
    QCOMPARE(bf.BlockSize(), 64);
    QCOMPARE(bf.MaxKeySize(), 448);
    // 160 bits for the 20-byte key.
    bf.SetKey(key.constData(), 160, iv.constData());
    QByteArray out(data.size(), '\0');
    // 77 bytes in pieces of 30 and 47; CFB-8 works byte by byte, so the split must not change the
    // stream.
    bf.EncryptCfb8(data.constData(), out.data(), 30);
    bf.EncryptCfb8(data.constData() + 30, out.data() + 30, data.size() - 30);
    QByteArray first(8, '\0');
    bf.EncryptBlock(iv.constData(), first.data());
    // The first output byte is the first plaintext byte XORed with the first byte of E(IV).
    QCOMPARE(char(out[0]), char(data[0] ^ first[0]));
    bf.ResetChain();
    bf.DecryptCfb8(out.constData(), out.data(), out.size());
    QVERIFY(out == data);
}

// Refused sizes: zero, negative, above the 448-bit maximum, and 100 bits, which is not a whole
// number of bytes.
void TestCipher::blowfishErrors_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << 0 << QStringLiteral("Blowfish: Invalid key size - 0");
    QTest::newRow("negative") << -8 << QStringLiteral("Blowfish: Invalid key size - -8");
    QTest::newRow("over 448") << 456 << QStringLiteral("Blowfish: Invalid key size - 456");
    QTest::newRow("not bytes") << 100 << QStringLiteral("Blowfish: Invalid key size - 100");
}

void TestCipher::blowfishErrors()
{
    QFETCH(int, bits);
    QFETCH(QString, message);
    // 64 bytes of key material cover every size tried; 456 bits is 57 bytes.
    const QByteArray key(64, 'k');
    Blowfish bf;
    // A valid 64-bit key comes first, so the check below shows that the refused call removed a
    // working key.
    bf.SetKey(key.constData(), 64);
    QVERIFY(bf.Initialized());
    try {
        bf.SetKey(key.constData(), bits);
        QFAIL("an invalid key size must be refused");
    } catch (const core::AppError &e) {
        QCOMPARE(e.message(), message);
    }
    // The refused call wiped the previous key: every operation is refused now.
    QVERIFY(!bf.Initialized());
    char buf[8] = {};
    // Each of the six operations must throw the same message; QFAIL is reached only if one
    // returns.
    const std::function<void()> ops[] = {
        [&] { bf.EncryptBlock(buf, buf); },   [&] { bf.DecryptBlock(buf, buf); },
        [&] { bf.EncryptCbc(buf, buf, 8); },  [&] { bf.DecryptCbc(buf, buf, 8); },
        [&] { bf.EncryptCfb8(buf, buf, 1); }, [&] { bf.DecryptCfb8(buf, buf, 1); },
    };
    for (const auto &op : ops) {
        try {
            op();
            QFAIL("an unkeyed cipher must refuse to work");
        } catch (const core::AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("Blowfish: Not initialized"));
        }
    }
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestCipher)
#include "test_cipher.moc"
