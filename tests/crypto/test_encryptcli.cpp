// quorvane-cli encrypt|decrypt run as a process: pass phrase sources, messages, exit codes.
#include "tempfixture.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Holds one run's result: the exit code, with standard output and error decoded as UTF-8.
struct Run
{
    int code;
    QString out, err;
};

// Runs the built tool in cwd, writes input to its standard input and then closes it, so a pass
// phrase read sees end of input after that; waits up to 60 seconds.
Run cli(const QStringList &args, const QByteArray &input, const QString &cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"), args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the file's bytes, or an empty array when it cannot be opened, so a missing output
// compares equal to empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEncryptCli : public QObject
{
    Q_OBJECT

private slots:
    void roundTripAndFailures();
    void badUsage_data();
    void badUsage();
    void outputs();
};

void TestEncryptCli::roundTripAndFailures()
{
    TempTree t;
    t.file(QStringLiteral("src/a.txt"), 0, QByteArray("alpha\n"));
    t.file(QStringLiteral("src/b.bin"), 0, QByteArray(20000, 'b'));
    // The key line ends in "\r\n" and keeps its trailing space; the second line must be ignored.
    t.file(QStringLiteral("key"), 0, QByteArray("Key with spaces \r\nsecond line ignored\n"));
    t.dir(QStringLiteral("enc"));
    t.dir(QStringLiteral("dec"));

    // From a file (its first line, line end removed) and from standard input: the same key.
    Run r = cli({"encrypt", "--passphrase-file", "key", "enc", "src/a.txt", "src/b.bin"}, {}, t.root());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("2 files encrypted\n"));
    QVERIFY(r.err.isEmpty());
    // Encryption adds 32 bytes: the 6-byte "alpha\n" becomes 38.
    QCOMPARE(QFileInfo(t.path(QStringLiteral("enc/a.txt"))).size(), qint64(6 + 32));

    // The same key arrives on standard input, ended by "\n" with text after it. A missing source
    // fails alone while the other two files are still decrypted, and the exit code is 1.
    r = cli({"decrypt", "dec", "enc/a.txt", "enc/b.bin", "src/missing"}, "Key with spaces \nrest", t.root());
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringLiteral("2 files decrypted\n"));
    QCOMPARE(r.err, QStringLiteral("Unable to decrypt file src/missing\n"));
    QCOMPARE(readAll(t.path(QStringLiteral("dec/a.txt"))), QByteArray("alpha\n"));
    QCOMPARE(readAll(t.path(QStringLiteral("dec/b.bin"))), QByteArray(20000, 'b'));

    // The key differs from the right one only in its first letter's case, yet the file is refused
    // and nothing is decrypted.
    r = cli({"decrypt", "dec", "enc/a.txt"}, "key with spaces \n", t.root());
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringLiteral("0 files decrypted\n"));
    QCOMPARE(r.err, QStringLiteral("Unable to decrypt file enc/a.txt\n\nEither it is not an encrypted file,\n"
                                   "or the decryption key is incorrect\n"));
}

// Every row must end with exit code 2 before anything is written.
void TestEncryptCli::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("err");
    QTest::newRow("no file") << QStringList{"encrypt", "out"} << QByteArray("k\n")
                             << "usage: quorvane-cli encrypt [--passphrase-file FILE] DESTDIR FILE...\n";
    QTest::newRow("unknown option")
        << QStringList{"decrypt", "--key=k", "out", "src/a"} << QByteArray("k\n")
        << "quorvane-cli: unknown option '--key=k'\n"
           "usage: quorvane-cli decrypt [--passphrase-file FILE] DESTDIR FILE...\n";
    // link points at src, so through it the destination is the source folder.
    QTest::newRow("same folder") << QStringList{"encrypt", "link", "src/a"} << QByteArray("k\n")
                                 << "Destination folder cannot be the same as source folder\n";
    // Two sources with the same file name would both write out/a.
    QTest::newRow("same name twice") << QStringList{"encrypt", "out", "src/a", "other/a"} << QByteArray("k\n")
                                     << "quorvane-cli: more than one file is named a\n";
    // An empty first line gives an empty key.
    QTest::newRow("empty encryption key")
        << QStringList{"encrypt", "out", "src/a"} << QByteArray("\n") << "You must enter an encryption key\n";
    // Standard input is closed with no bytes at all.
    QTest::newRow("no decryption key")
        << QStringList{"decrypt", "out", "src/a"} << QByteArray() << "You must enter a decryption key\n";
    QTest::newRow("unreadable key file")
        << QStringList{"encrypt", "--passphrase-file", "nokey", "out", "src/a"} << QByteArray()
        << "quorvane-cli: cannot read the pass phrase file nokey\n";
}

void TestEncryptCli::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, err);
    TempTree t;
    t.file(QStringLiteral("src/a"), 0, QByteArray("data"));
    t.file(QStringLiteral("other/a"), 0, QByteArray("more"));
    t.dir(QStringLiteral("out"));
    // The link named link points at src and serves the same-folder row.
    QVERIFY(QFile::link(t.path(QStringLiteral("src")), t.path(QStringLiteral("link"))));
    const Run r = cli(args, input, t.root());
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err, err);
    QVERIFY(r.out.isEmpty());
    // The destination stays empty and the source unchanged, so each usage error stops before any
    // output.
    QVERIFY(
        QDir(t.path(QStringLiteral("out"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(readAll(t.path(QStringLiteral("src/a"))), QByteArray("data"));
}

void TestEncryptCli::outputs()
{
    TempTree t;
    t.file(QStringLiteral("s/private"), 0, QByteArray("only for me"));
    QVERIFY(TempTree::chmod(t.path(QStringLiteral("s/private")), 0600));
    // A source that is a link to the file of its own name in the destination.
    t.file(QStringLiteral("d/p.txt"), 0, QByteArray("the plan"));
    // The link target is relative to s, so s/p.txt resolves to d/p.txt, the very output it would
    // be encrypted to.
    QVERIFY(QFile::link(QStringLiteral("../d/p.txt"), t.path(QStringLiteral("s/p.txt"))));
    // An unrelated file of an output's name: replaced without a question, as cp does.
    t.file(QStringLiteral("d/private"), 0, QByteArray("unrelated"));
    QVERIFY(TempTree::chmod(t.path(QStringLiteral("d/private")), 0644));

    const Run r = cli({"encrypt", "d", "s/p.txt", "s/private"}, "k\n", t.root());
    // One failed source gives exit code 1 while the other is still encrypted.
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringLiteral("1 files encrypted\n"));
    QCOMPARE(r.err, QStringLiteral("Unable to encrypt file s/p.txt\n\nThe output d/p.txt is the same file as "
                                   "the source (through a link or a second name); writing it would destroy "
                                   "the source.\n"));
    QCOMPARE(readAll(t.path(QStringLiteral("d/p.txt"))), QByteArray("the plan"));
    // 11 bytes of plaintext plus 32.
    QCOMPARE(QFileInfo(t.path(QStringLiteral("d/private"))).size(), qint64(11 + 32));
    // The plaintext's permissions carry over (under the test's umask, which keeps 0600 as is).
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(t.path(QStringLiteral("d/private"))).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
    // Only the two names remain, so no temporary or extra file is left in d.
    QCOMPARE(
        QDir(t.path(QStringLiteral("d"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("p.txt"), QStringLiteral("private")}));
}

QTEST_APPLESS_MAIN(TestEncryptCli)
#include "test_encryptcli.moc"
