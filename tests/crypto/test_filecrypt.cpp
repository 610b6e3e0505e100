// The encrypted file format and the per-file routines: round trips, the header, the messages,
// and that no failure touches the source or leaves a partial file behind.
#include "crypto/engine/blowfish.h"
#include "crypto/engine/filecrypt.h"
#include "filesizelimit.h"
#include "tempfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace crypto;

namespace {

// Bytes from a generator seeded with the given value, so each seed gives the same data on every
// run and a failure can be repeated.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray b(size, '\0');
    QRandomGenerator gen(seed);
    for (auto &c : b)
        c = char(gen.bounded(256));
    return b;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden and system entries are included and names are sorted, so a temporary file left beside an
// output shows up in the comparisons.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Permission rows are skipped for the root user, who reads and writes regardless of mode bits.
bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

class TestFileCrypt : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void fixedKnownAnswer();
    void layoutFromPrimitives_data();
    void layoutFromPrimitives();
    void headerDependsOnPassphraseOnly();
    void mismatchWritesNothing_data();
    void mismatchWritesNothing();
    void unableMessages_data();
    void unableMessages();
    void neverWritesOverItsSource();
    void outputPermissions_data();
    void outputPermissions();
    void replaceQuestion_data();
    void replaceQuestion();
    void readOnlySourceIsNeverWritten();
    void writeErrorMidFileLeavesNoPartialFile();
    void cancelledJobLeavesNoOutput();
    void jobAsksAndSaysInTurn();
};

// 0 bytes, 5 bytes (only a tail shorter than one 8-byte block), exactly one block, exactly 8192,
// one byte past 8192, and a size of about 3 MB that is not a multiple of 8.
void TestFileCrypt::roundTrip_data()
{
    QTest::addColumn<qint64>("size");
    for (qint64 n : {0ll, 5ll, 8ll, 8192ll, 8193ll, 3000001ll})
        QTest::newRow(QByteArray::number(n).constData()) << n;
}

void TestFileCrypt::roundTrip()
{
    QFETCH(qint64, size);
    TempTree t;
    // Seeding with size + 3 gives each row different data.
    const QByteArray data = randomBytes(size, quint32(size) + 3);
    const QString src = t.file(QStringLiteral("in/data.bin"), 0, data);
    if (size == 0)
        t.file(QStringLiteral("in/data.bin"));
    t.dir(QStringLiteral("enc"));
    t.dir(QStringLiteral("dec"));
    Blowfish bf;
    FileCrypt run(bf);
    const SecretBytes key(QStringLiteral("pass phrase ünï"));

    CryptResult r = run.EncryptOneFile(key.view(), src, t.path(QStringLiteral("enc/data.bin")));
    QCOMPARE(int(r.status), int(CryptStatus::Done));
    QVERIFY(r.message.isEmpty());
    const QByteArray encrypted = readAll(t.path(QStringLiteral("enc/data.bin")));
    // The output is always the input size plus the header, with no padding to a block boundary:
    // 8193 bytes become 8193 + CheckHeaderSize.
    QCOMPARE(encrypted.size(), size + CheckHeaderSize);
    // The cipher's key state is cleared after each file, whatever its result.
    QVERIFY(!bf.Initialized()); // wiped after the file

    r = run.DecryptOneFile(key.view(), t.path(QStringLiteral("enc/data.bin")),
                           t.path(QStringLiteral("dec/data.bin")));
    QCOMPARE(int(r.status), int(CryptStatus::Done));
    QVERIFY(readAll(t.path(QStringLiteral("dec/data.bin"))) == data);
    // FilesDone counts the encrypt and the decrypt made through the same FileCrypt.
    QCOMPARE(run.FilesDone, 2);
    // Only the outputs: no temporary files left beside them.
    QCOMPARE(entries(t.path(QStringLiteral("enc"))), QStringList{QStringLiteral("data.bin")});
    QCOMPARE(entries(t.path(QStringLiteral("dec"))), QStringList{QStringLiteral("data.bin")});
}

void TestFileCrypt::fixedKnownAnswer()
{
    // Files written by earlier builds must stay readable: this output is fixed for good.
    TempTree t;
    const QString src = t.file(QStringLiteral("a.txt"), 0, QByteArray("Hello, world!"));
    Blowfish bf;
    FileCrypt run(bf);
    // The key is passed as a plain byte string here, while roundTrip passes a SecretBytes view.
    QCOMPARE(int(run.EncryptOneFile("secret", src, t.path(QStringLiteral("a.enc"))).status),
             int(CryptStatus::Done));
    // 45 bytes: 32 of header and the 13 of "Hello, world!", written as 90 hex digits.
    QCOMPARE(readAll(t.path(QStringLiteral("a.enc"))).toHex(),
             QByteArray("a3d78aed8df9f177c90746c72b72697b453e52e7959913a75738376f8e5fec71"
                        "be0273d44b741a72cae3f1ee79"));
}

void TestFileCrypt::layoutFromPrimitives_data()
{
    // Sizes past one piece of the file routines, past several, and past the point where the
    // disk is first asked to start writing; each ends in a 5-byte tail.
    QTest::addColumn<qint64>("size");
    // 8192 + 8 + 5 = 8205: one 8192-byte piece, one full 8-byte block and a 5-byte tail. The other
    // sizes are also a multiple of 8 plus 5.
    QTest::newRow("one piece and a bit") << qint64(8192 + 8 + 5);
    QTest::newRow("several pieces") << qint64(3 * 65536 + 5);
    QTest::newRow("past the first write-behind") << qint64((9 << 20) + 5);
}

void TestFileCrypt::layoutFromPrimitives()
{
    // The layout rebuilt from the parts: SHA-1 (Qt's own) + KeyBlockFill, Blowfish keyed with the
    // 32-byte key block and chained from E(ChainSeed); header and data each start from that value.
    QFETCH(qint64, size);
    TempTree t;
    const QByteArray data = randomBytes(size, 11);
    const QString src = t.file(QStringLiteral("x"), 0, data);
    Blowfish bf;
    FileCrypt run(bf);
    QCOMPARE(int(run.EncryptOneFile("Key", src, t.path(QStringLiteral("x.enc"))).status),
             int(CryptStatus::Done));
    const QByteArray file = readAll(t.path(QStringLiteral("x.enc")));

    // The 20-byte SHA-1 digest plus 12 fill bytes makes the 32-byte key block. The 256 passed to
    // SetKey is those 32 bytes counted in bits.
    QByteArray keyBlock = QCryptographicHash::hash("Key", QCryptographicHash::Sha1);
    keyBlock.append(12, char(KeyBlockFill));
    Blowfish ref;
    ref.SetKey(keyBlock.constData(), 256);
    QByteArray v(8, '\0');
    // The chain's starting value is ChainSeed encrypted under the plain key, then given to a
    // second cipher as its chain value.
    ref.EncryptBlock(ChainSeed, v.data());
    Blowfish cbc;
    cbc.SetKey(keyBlock.constData(), 256, v.constData());
    QByteArray header(32, '\0');
    // The header is the key block itself, chained from that starting value, so it depends only on
    // the pass phrase.
    cbc.EncryptCbc(keyBlock.constData(), header.data(), 32);
    QCOMPARE(file.left(32).toHex(), header.toHex());

    // The data chain starts again from the same starting value, not from the last header block.
    cbc.ResetChain();
    QByteArray body(data.size(), '\0');
    cbc.EncryptCbc(data.constData(), body.data(), data.size());
    QVERIFY(file.mid(32) == body);
    // The 5-byte tail: source bytes XORed with E(last full cipher block).
    QByteArray pad(8, '\0');
    // body.size() - 13 is the start of the last full 8-byte block, which sits just before the 5
    // tail bytes.
    ref.EncryptBlock(body.constData() + body.size() - 13, pad.data());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(char(file[file.size() - 5 + i]), char(data[data.size() - 5 + i] ^ pad[i]));
}

// Each encryption is called without checking its status, so a silent failure shows up as empty or
// unequal bytes in the comparisons.
void TestFileCrypt::headerDependsOnPassphraseOnly()
{
    TempTree t;
    const QString a = t.file(QStringLiteral("a"), 0, QByteArray("first file"));
    const QString b = t.file(QStringLiteral("b"), 0, randomBytes(20000, 5));
    Blowfish bf;
    FileCrypt run(bf);
    auto enc = [&](const QString &src, const QByteArray &key, const QString &out) {
        run.EncryptOneFile(key, src, t.path(out));
        return readAll(t.path(out));
    };
    const QByteArray a1 = enc(a, "Secret", QStringLiteral("a1"));
    const QByteArray a2 = enc(a, "Secret", QStringLiteral("a2"));
    const QByteArray b1 = enc(b, "Secret", QStringLiteral("b1"));
    const QByteArray lower = enc(a, "secret", QStringLiteral("a3"));
    // Two runs on the same file and key give identical bytes, so nothing random goes into the
    // output.
    QVERIFY(a1 == a2);                      // deterministic
    QCOMPARE(b1.left(32), a1.left(32));     // same pass phrase, same header, whatever the file
    QVERIFY(lower.left(32) != a1.left(32)); // letter case counts
    QVERIFY(lower.mid(32) != a1.mid(32));
}

void TestFileCrypt::mismatchWritesNothing_data()
{
    // A null array stands for "encrypt a real file first", while the "empty file" row uses an
    // empty but not null array to write a zero-byte file.
    QTest::addColumn<QByteArray>("content"); // empty: a real encrypted file
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("wrong pass phrase") << QByteArray() << QByteArray("Wrong");
    // 31 bytes, one short of the 32-byte header.
    QTest::newRow("shorter than the header") << QByteArray(31, 'a') << QByteArray("Right");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("Right");
    QTest::newRow("never encrypted") << randomBytes(5000, 9) << QByteArray("Right");
}

void TestFileCrypt::mismatchWritesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    TempTree t;
    Blowfish bf;
    FileCrypt run(bf);
    QString src;
    if (content.isNull()) {
        const QString plain = t.file(QStringLiteral("plain.txt"), 0, QByteArray("some text here"));
        t.dir(QStringLiteral("src"));
        src = t.path(QStringLiteral("src/f.txt"));
        QCOMPARE(int(run.EncryptOneFile("Right", plain, src).status), int(CryptStatus::Done));
    } else {
        src = t.file(QStringLiteral("src/f.txt"));
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QByteArray before = readAll(src);
    // A file of the destination's name that must survive untouched.
    const QString dest = t.file(QStringLiteral("dest/f.txt"), 0, QByteArray("keep me"));

    const CryptResult r = run.DecryptOneFile(key, src, dest);
    QCOMPARE(int(r.status), int(CryptStatus::Mismatch));
    QCOMPARE(
        r.message,
        QStringLiteral("Unable to decrypt file ") + src +
            QStringLiteral("\n\nEither it is not an encrypted file,\nor the decryption key is incorrect"));
    // A mismatch is found before the destination is touched: the existing file keeps its text, no
    // other file appears beside it, and the source stays byte for byte the same.
    QCOMPARE(readAll(dest), QByteArray("keep me"));
    QCOMPARE(entries(t.path(QStringLiteral("dest"))), QStringList{QStringLiteral("f.txt")});
    QCOMPARE(readAll(src), before);
    QVERIFY(!bf.Initialized());
    // Only the setup encryption of the first row counts. A mismatch does not add to FilesDone.
    QCOMPARE(run.FilesDone, content.isNull() ? 1 : 0);
}

// Six ways for one file to fail, in both directions. The two rows that depend on permissions are
// marked so that root skips them.
void TestFileCrypt::unableMessages_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<QString>("source"); // relative to the temporary folder
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("needsNonRoot");
    for (bool e : {true, false}) {
        const char *dir = e ? "encrypt: " : "decrypt: ";
        QTest::newRow(QByteArray(dir).append("missing source").constData()) << e << "src/missing"
                                                                            << "out/f" << false;
        QTest::newRow(QByteArray(dir).append("source is a folder").constData()) << e << "src/folder"
                                                                                << "out/f" << false;
        QTest::newRow(QByteArray(dir).append("unreadable source").constData()) << e << "src/locked"
                                                                               << "out/f" << true;
        QTest::newRow(QByteArray(dir).append("missing destination folder").constData())
            << e << "src/good"
            << "nowhere/f" << false;
        QTest::newRow(QByteArray(dir).append("destination is a folder").constData()) << e << "src/good"
                                                                                     << "out/folder" << false;
        QTest::newRow(QByteArray(dir).append("read-only destination folder").constData()) << e << "src/good"
                                                                                          << "ro/f" << true;
    }
}

void TestFileCrypt::unableMessages()
{
    QFETCH(bool, encrypting);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot())
        QSKIP("permissions do not bind root");
    TempTree t;
    Blowfish bf;
    FileCrypt run(bf);
    const QString plain = t.file(QStringLiteral("plain"), 0, QByteArray("0123456789"));
    t.dir(QStringLiteral("src/folder"));
    t.dir(QStringLiteral("out/folder"));
    t.dir(QStringLiteral("ro"));
    QCOMPARE(int(run.EncryptOneFile("k", plain, t.path(QStringLiteral("src/good"))).status),
             int(CryptStatus::Done));
    // A copy of the encrypted file made unreadable with mode 0, so the decrypt row fails on
    // reading and not on content.
    t.file(QStringLiteral("src/locked"), 0, readAll(t.path(QStringLiteral("src/good"))));
    TempTree::chmod(t.path(QStringLiteral("src/locked")), 0);
    TempTree::chmod(t.path(QStringLiteral("ro")), 0555);

    const QString src = t.path(source);
    const CryptResult r = encrypting ? run.EncryptOneFile("k", src, t.path(destination))
                                     : run.DecryptOneFile("k", src, t.path(destination));
    // Write permission is given back before the checks so the temporary tree can be removed
    // afterwards.
    TempTree::chmod(t.path(QStringLiteral("ro")), 0755);
    QCOMPARE(int(r.status), int(CryptStatus::Failed));
    QCOMPARE(r.message, (encrypting ? QStringLiteral("Unable to encrypt file ")
                                    : QStringLiteral("Unable to decrypt file ")) +
                            src);
    // 1 is the setup encryption. None of the failures counts as done.
    QCOMPARE(run.FilesDone, 1);
    QVERIFY(!bf.Initialized());
    // No output and no leftover file in out or ro: only the folder made in setup remains.
    QCOMPARE(entries(t.path(QStringLiteral("out"))), QStringList{QStringLiteral("folder")});
    QVERIFY(entries(t.path(QStringLiteral("ro"))).isEmpty());
}

// Every way the destination can reach the source's own data is refused, checked through what the
// names point to and not by comparing the names.
void TestFileCrypt::neverWritesOverItsSource()
{
    TempTree t;
    const QByteArray data("the only copy");
    const QString src = t.file(QStringLiteral("real/f.txt"), 0, data);
    QVERIFY(QFile::link(t.path(QStringLiteral("real")), t.path(QStringLiteral("alias"))));
    t.dir(QStringLiteral("other"));
    QVERIFY(QFile::link(src, t.path(QStringLiteral("other/f.txt"))));
    // A source that is a link into the destination folder: s/p.txt -> ../d/p.txt.
    const QString inDest = t.file(QStringLiteral("d/p.txt"), 0, data);
    t.dir(QStringLiteral("s"));
    // A relative link, resolved from s, so s/p.txt reaches d/p.txt.
    QVERIFY(QFile::link(QStringLiteral("../d/p.txt"), t.path(QStringLiteral("s/p.txt"))));
    // A second hard link of the source in the destination.
    t.dir(QStringLiteral("h"));
    // A second hard link gives two names to one file, which no name-only comparison can catch.
    QVERIFY(::link(QFile::encodeName(src).constData(),
                   QFile::encodeName(t.path(QStringLiteral("h/f.txt"))).constData()) == 0);
    Blowfish bf;
    FileCrypt run(bf);

    // The same file, named directly, through a linked folder, through a link as the source,
    // or as a second hard link: refused, whatever the names say.
    const struct
    {
        QString source, destination;
    } cases[] = {{src, src},
                 {src, t.path(QStringLiteral("alias/f.txt"))},
                 {t.path(QStringLiteral("s/p.txt")), t.path(QStringLiteral("d/p.txt"))},
                 {src, t.path(QStringLiteral("h/f.txt"))}};
    for (const auto &c : cases) {
        for (bool encrypting : {true, false}) {
            const CryptResult r = encrypting ? run.EncryptOneFile("k", c.source, c.destination)
                                             : run.DecryptOneFile("k", c.source, c.destination);
            QCOMPARE(int(r.status), int(CryptStatus::Failed));
            QCOMPARE(r.message, SameFileMessage(encrypting, c.source, c.destination));
            // The same-file message starts with the plain "Unable to ..." text and a blank line,
            // then adds its own explanation.
            QVERIFY(r.message.startsWith(UnableMessage(encrypting, c.source) + QStringLiteral("\n\n")));
        }
    }
    QCOMPARE(readAll(src), data);
    QCOMPARE(readAll(inDest), data);
    QCOMPARE(entries(t.path(QStringLiteral("d"))), QStringList{QStringLiteral("p.txt")});
    QCOMPARE(run.FilesDone, 0);
    // The trailing slash and the linked folder still count as the same folder. Two folders holding
    // links to one file do not.
    QVERIFY(SameFolder(t.path(QStringLiteral("real")), t.path(QStringLiteral("alias/"))));
    QVERIFY(!SameFolder(t.path(QStringLiteral("real")), t.path(QStringLiteral("other"))));

    // A link in another folder that points at the source is only a name: the output replaces
    // the link, and what it pointed to is left alone.
    QCOMPARE(int(run.EncryptOneFile("k", src, t.path(QStringLiteral("other/f.txt"))).status),
             int(CryptStatus::Done));
    QCOMPARE(readAll(src), data);
    // The symbolic link itself is replaced by a regular file of 13 + 32 = 45 bytes, while the file
    // it pointed to keeps its data.
    QVERIFY(!QFileInfo(t.path(QStringLiteral("other/f.txt"))).isSymLink());
    QCOMPARE(QFileInfo(t.path(QStringLiteral("other/f.txt"))).size(), data.size() + 32);
}

// The expected mode is the source mode with the umask bits removed: 0664 & ~022 = 0644, 0644 &
// ~077 = 0600, 0750 & ~002 = 0750.
void TestFileCrypt::outputPermissions_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("outputMode");
    for (bool e : {true, false}) {
        const QByteArray dir = e ? "encrypt: " : "decrypt: ";
        QTest::newRow(dir + "0600 stays private") << e << 0600 << 022 << 0600;
        QTest::newRow(dir + "0644 under umask 022") << e << 0644 << 022 << 0644;
        QTest::newRow(dir + "0664 under umask 022") << e << 0664 << 022 << 0644;
        QTest::newRow(dir + "0644 under umask 077") << e << 0644 << 077 << 0600;
        QTest::newRow(dir + "0750 under umask 002") << e << 0750 << 002 << 0750;
    }
}

void TestFileCrypt::outputPermissions()
{
    QFETCH(bool, encrypting);
    QFETCH(int, sourceMode);
    QFETCH(int, umask);
    QFETCH(int, outputMode);
    TempTree t;
    Blowfish bf;
    FileCrypt run(bf);
    QString src = t.file(QStringLiteral("in/plain"), 0, QByteArray("private words"));
    if (!encrypting) {
        const QString plain = src;
        src = t.path(QStringLiteral("in/sealed"));
        QCOMPARE(int(run.EncryptOneFile("k", plain, src).status), int(CryptStatus::Done));
    }
    QVERIFY(TempTree::chmod(src, sourceMode));
    // A world-readable stale file of the output's name lends nothing to the new one.
    const QString dest = t.file(QStringLiteral("out/f"), 0, "stale");
    QVERIFY(TempTree::chmod(dest, 0666));
    // umask is process-wide, so the old value is put back straight after the one call it is meant
    // for.
    const mode_t old = ::umask(mode_t(umask));
    const CryptResult r =
        encrypting ? run.EncryptOneFile("k", src, dest) : run.DecryptOneFile("k", src, dest);
    ::umask(old);
    QCOMPARE(int(r.status), int(CryptStatus::Done));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(dest).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), outputMode);
    // "private words" is 13 bytes, plus the header when encrypting.
    QCOMPARE(QFileInfo(dest).size(), encrypting ? qint64(13 + CheckHeaderSize) : qint64(13));
}

void TestFileCrypt::replaceQuestion_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<int>("answer");
    for (bool e : {true, false}) {
        const QByteArray dir = e ? "encrypt: " : "decrypt: ";
        QTest::newRow(dir + "replace") << e << int(ReplaceAnswer::Replace);
        QTest::newRow(dir + "skip") << e << int(ReplaceAnswer::Skip);
        QTest::newRow(dir + "cancel") << e << int(ReplaceAnswer::Cancel);
    }
}

void TestFileCrypt::replaceQuestion()
{
    QFETCH(bool, encrypting);
    QFETCH(int, answer);
    TempTree t;
    Blowfish bf;
    FileCrypt run(bf);
    const QByteArray data("new contents");
    QString src = t.file(QStringLiteral("in/f"), 0, data);
    if (!encrypting) {
        const QString plain = src;
        src = t.path(QStringLiteral("in/g"));
        QCOMPARE(int(run.EncryptOneFile("k", plain, src).status), int(CryptStatus::Done));
    }
    const QString existing = t.file(QStringLiteral("out/f"), 0, "unrelated file");
    QStringList asked;
    run.setReplaceQuestion([&](const QString &destination) {
        asked << destination;
        return ReplaceAnswer(answer);
    });
    // Clears the count from the setup encryption, so the counts below come only from this test's
    // calls.
    run.FilesDone = 0;
    auto go = [&](const QString &source, const QString &dest) {
        return encrypting ? run.EncryptOneFile("k", source, dest) : run.DecryptOneFile("k", source, dest);
    };

    // No file of the name: nothing to ask.
    QCOMPARE(int(go(src, t.path(QStringLiteral("out/new"))).status), int(CryptStatus::Done));
    QVERIFY(asked.isEmpty());
    if (!encrypting) {
        // A wrong pass phrase is found before anything is asked.
        QCOMPARE(int(run.DecryptOneFile("other", src, existing).status), int(CryptStatus::Mismatch));
        QVERIFY(asked.isEmpty());
    }

    const CryptResult r = go(src, existing);
    QCOMPARE(asked, QStringList{existing});
    // No answer comes with a message, including Skip and Cancel.
    QVERIFY(r.message.isEmpty());
    QVERIFY(!bf.Initialized());
    switch (ReplaceAnswer(answer)) {
    case ReplaceAnswer::Replace:
        QCOMPARE(int(r.status), int(CryptStatus::Done));
        QCOMPARE(run.FilesDone, 2);
        // Replace writes the same bytes as an unasked write of the same source.
        QCOMPARE(readAll(existing), readAll(t.path(QStringLiteral("out/new"))));
        break;
    case ReplaceAnswer::Skip:
    case ReplaceAnswer::Cancel:
        QCOMPARE(int(r.status),
                 int(answer == int(ReplaceAnswer::Skip) ? CryptStatus::Skipped : CryptStatus::Cancelled));
        QCOMPARE(run.FilesDone, 1);
        QCOMPARE(readAll(existing), QByteArray("unrelated file"));
        break;
    }
    // Exactly f and new: a skipped or cancelled write leaves no temporary file either.
    QCOMPARE(entries(t.path(QStringLiteral("out"))),
             (QStringList{QStringLiteral("f"), QStringLiteral("new")}));
}

void TestFileCrypt::readOnlySourceIsNeverWritten()
{
    TempTree t;
    const QByteArray data = randomBytes(10000, 77);
    const QString src = t.file(QStringLiteral("ro.bin"), 0, data);
    // An mtime of 1000000000 seconds is checked again at the end, so even a write that keeps the
    // contents would show.
    QVERIFY(TempTree::setMTime(src, 1000000000));
    QVERIFY(TempTree::chmod(src, 0444));
    Blowfish bf;
    FileCrypt run(bf);
    // A stale file of the destination's name is replaced.
    t.file(QStringLiteral("out/ro.bin"), 0, QByteArray(50000, 'z'));
    QCOMPARE(int(run.EncryptOneFile("k", src, t.path(QStringLiteral("out/ro.bin"))).status),
             int(CryptStatus::Done));
    // The 50000-byte stale file is gone and 10000 + 32 = 10032 bytes take its place, so the old
    // contents were not overwritten in place.
    QCOMPARE(QFileInfo(t.path(QStringLiteral("out/ro.bin"))).size(), qint64(10032));
    QVERIFY(readAll(src) == data);
    QCOMPARE(QFileInfo(src).lastModified().toSecsSinceEpoch(), qint64(1000000000));
}

void TestFileCrypt::writeErrorMidFileLeavesNoPartialFile()
{
    // A file size limit makes writes fail part way, as a full disk would.
    TempTree t;
    const QByteArray data = randomBytes(300000, 21);
    const QString src = t.file(QStringLiteral("big.bin"), 0, data);
    const QString dest = t.file(QStringLiteral("out/big.bin"), 0, QByteArray("previous"));
    Blowfish bf;
    FileCrypt run(bf);

    // 300000 bytes of data against a 100000-byte limit makes the write fail with EFBIG part way
    // through.
    FileSizeLimit limit(100000);
    QVERIFY(limit.isSet());
    const CryptResult r = run.EncryptOneFile("k", src, dest);
    limit.lift();

    QCOMPARE(int(r.status), int(CryptStatus::IoError));
    QCOMPARE(r.message, qt_error_string(EFBIG));
    QCOMPARE(run.FilesDone, 0);
    QVERIFY(!bf.Initialized());
    // The file under the destination's name keeps "previous", so output reaches that name only
    // after a complete write.
    QCOMPARE(readAll(dest), QByteArray("previous"));
    QCOMPARE(entries(t.path(QStringLiteral("out"))), QStringList{QStringLiteral("big.bin")});
    QVERIFY(readAll(src) == data);
}

void TestFileCrypt::cancelledJobLeavesNoOutput()
{
    // Cancelled in the middle of the first file: neither it nor the next one leaves anything
    // in the destination, and what was there before stays.
    TempTree t;
    const qint64 size = 32 * 1024 * 1024;
    const QString big = t.file(QStringLiteral("src/big.bin"), 0, QByteArray(size, 'b'));
    const QString small = t.file(QStringLiteral("src/small"), 0, QByteArray("s"));
    t.file(QStringLiteral("out/big.bin"), 0, QByteArray("previous"));
    Blowfish bf;
    // Two items, encrypting: each pairs a source path with its destination path.
    CryptJob job(
        true, bf, "k",
        {{big, t.path(QStringLiteral("out/big.bin"))}, {small, t.path(QStringLiteral("out/small"))}});
    std::thread worker([&job] { job.run(); });
    // Spins until the first bytes have been processed or the job ends, so cancel() lands in the
    // middle of big.bin.
    while (job.counters().bytesDone.load() == 0 && job.state() != core::Job::Finished)
        std::this_thread::yield();
    job.cancel();
    worker.join();
    QCOMPARE(job.state(), core::Job::Cancelled);
    QCOMPARE(job.filesDone(), 0);
    // Only the old big.bin is left, still holding "previous", and small was never started.
    QCOMPARE(entries(t.path(QStringLiteral("out"))), QStringList{QStringLiteral("big.bin")});
    QCOMPARE(readAll(t.path(QStringLiteral("out/big.bin"))), QByteArray("previous"));
    QVERIFY(!bf.Initialized());
}

void TestFileCrypt::jobAsksAndSaysInTurn()
{
    // The replace question and a failing file's message come while the job waits, in the
    // order of the files; a run without a listener replaces and asks nothing.
    TempTree t;
    const QString a = t.file(QStringLiteral("src/a"), 0, QByteArray("a"));
    const QString missing = t.path(QStringLiteral("src/missing"));
    const QString c = t.file(QStringLiteral("src/c"), 0, QByteArray("c"));
    t.file(QStringLiteral("out/a"), 0, QByteArray("old a"));
    const QList<CryptJob::Item> items = {{a, t.path(QStringLiteral("out/a"))},
                                         {missing, t.path(QStringLiteral("out/missing"))},
                                         {c, t.path(QStringLiteral("out/c"))}};
    Blowfish bf;
    CryptJob job(true, bf, "k", items);
    QStringList asked;
    // Both the replace question and the notice for the missing file get Skip as their answer. The
    // check that out/c does not exist yet shows each event comes before the later file is written.
    job.setQuestionListener([&](const CryptQuestion &q) {
        asked << (q.kind == CryptQuestion::Replace ? QStringLiteral("replace ") + q.destination
                                                   : QStringLiteral("notice ") + q.message);
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("out/c"))));
        job.answer(ReplaceAnswer::Skip);
    });
    // The missing file makes the run end with failures. a is skipped, so only c counts as done.
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    QCOMPARE(asked, (QStringList{QStringLiteral("replace ") + t.path(QStringLiteral("out/a")),
                                 QStringLiteral("notice ") + UnableMessage(true, missing)}));
    QCOMPARE(job.filesDone(), 1);
    QCOMPARE(readAll(t.path(QStringLiteral("out/a"))), QByteArray("old a"));

    // Same items, no listener: out/a is replaced without a question, giving 1 + 32 = 33 bytes and
    // 2 files done, while the missing file still fails.
    CryptJob quiet(true, bf, "k", items);
    QCOMPARE(quiet.run(), core::Job::FinishedWithFailures);
    QCOMPARE(quiet.filesDone(), 2);
    QCOMPARE(QFileInfo(t.path(QStringLiteral("out/a"))).size(), qint64(1 + 32));
}

QTEST_APPLESS_MAIN(TestFileCrypt)
#include "test_filecrypt.moc"
