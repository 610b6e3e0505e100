// quorvane-cli zip|unzip|zipinfo run as a process, checked against Info-ZIP.
#include "tempfixture.h"
#include "zipfixture.h"

#include <QTest>

using namespace zipfixture;

namespace {
// Path of the quorvane-cli binary inside the build tree; every row below runs it as a separate
// process through run(), so what gets checked is its exit code and its output.
const QString kCli = QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli");
}

class TestZipCli : public QObject
{
    Q_OBJECT
private slots:
    // Creates an encrypted archive with the CLI, has Info-ZIP test it with the same password,
    // checks the zipinfo listing, and then extracts one entry by its exact stored name.
    void zipThenUnzipRoundTrip()
    {
        TempTree t;
        t.file(QStringLiteral("src/a.txt"), 0, "alpha");
        t.file(QStringLiteral("src/sub/a*.txt"), 0, "star");
        t.file(QStringLiteral("src/sub/ab.txt"), 0, "ab");
        // The file ends in a newline, but Info-ZIP is given "letmein" alone, so the check that
        // follows passes only if the CLI does not take the trailing newline as part of the
        // password.
        const QString pw = t.file(QStringLiteral("pw"), 0, "letmein\n");
        const QString zip = t.path(QStringLiteral("out.zip"));
        // Runs in t.root(), so "src" is relative and, with --paths, the stored names begin with
        // "src/", for example "src/sub/a*.txt".
        QCOMPARE(run(kCli,
                     {QStringLiteral("zip"), QStringLiteral("--recurse"), QStringLiteral("--paths"),
                      QStringLiteral("--password-file"), pw, zip, QStringLiteral("src")},
                     t.root()),
                 0);
        // unzip -tq tests every entry quietly, so a zero exit means Info-ZIP decrypts and checks
        // each CRC with the password.
        QCOMPARE(run(QStringLiteral("unzip"),
                     {QStringLiteral("-tq"), QStringLiteral("-P"), QStringLiteral("letmein"), zip}),
                 0);

        QByteArray listing;
        QCOMPARE(run(kCli, {QStringLiteral("zipinfo"), zip}, {}, &listing), 0);
        // The header is tab-separated and uses the same six column names as the engine's listing
        // table.
        QVERIFY(listing.startsWith("File Name\tDate\tOrig. Size\tComp. Size\tRatio\tPath\n"));
        QVERIFY(listing.contains("a*.txt\t"));

        // One entry by its exact name: the pattern-like name pulls in nothing else.
        const QString dest = t.dir(QStringLiteral("dest"));
        QCOMPARE(run(kCli, {QStringLiteral("unzip"), QStringLiteral("--dest"), dest,
                            QStringLiteral("--password-file"), pw, zip, QStringLiteral("src/sub/a*.txt")}),
                 0);
        // Only the named entry and the folders it needs come out; "src/sub/ab.txt" and "src/a.txt"
        // would appear here if "a*.txt" were treated as a wildcard.
        QCOMPARE(snapshot(dest).keys(), (QList<QByteArray>{"/src", "/src/sub", "/src/sub/a*.txt"}));
        // Again: the file exists and is not replaced without --overwrite.
        QCOMPARE(run(kCli, {QStringLiteral("unzip"), QStringLiteral("--dest"), dest,
                            QStringLiteral("--password-file"), pw, zip, QStringLiteral("src/sub/a*.txt")}),
                 1);
    }

    // Files that cannot be read are left out, each named on standard error; the archive holds
    // the rest and the exit code says that something was not done.
    void zipSkipsUnreadableFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        // Both rows reach the same three files, one by naming each file and one by recursing into
        // the folder, so the skipping is checked on both ways in.
        QTest::newRow("named") << QStringList{"zip", "out.zip", "src/a.txt", "src/secret.txt",
                                              "src/sub/b.txt"};
        QTest::newRow("in a folder") << QStringList{"zip", "--recurse", "--paths", "out.zip", "src"};
    }

    void zipSkipsUnreadableFiles()
    {
        QFETCH(QStringList, args);
        TempTree t;
        t.file(QStringLiteral("src/a.txt"), 0, "alpha");
        t.file(QStringLiteral("src/sub/b.txt"), 0, "bravo");
        // Mode 0 makes the file unreadable while it still shows up in listings and in recursion.
        TempTree::chmod(t.file(QStringLiteral("src/secret.txt"), 0, "hidden"), 0);
        QByteArray out;
        // Exit code 1 means the archive was written but at least one file was left out.
        QCOMPARE(run(kCli, args, t.root(), &out), 1);
        // Exactly one output line is expected: one message for the one unreadable file, naming its
        // full path and the system's error text.
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QFile::encodeName(t.path(QStringLiteral("src/secret.txt")))) &&
                     lines[0].contains("Permission denied"),
                 out.constData());
        QByteArray listing;
        // unzip -Z1 prints one stored name per line, so each name is checked with its newline to
        // avoid matching part of a longer name.
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), t.path(QStringLiteral("out.zip"))}, {},
                     &listing),
                 0);
        QVERIFY2(listing.contains("a.txt\n") && listing.contains("b.txt\n") && !listing.contains("secret"),
                 listing.constData());
        // The archive that was made without the skipped file must still pass Info-ZIP's own test.
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), t.path(QStringLiteral("out.zip"))}), 0);
    }

    // Entries that cannot be written are reported once each at the end, never taken for files
    // that exist.
    void unzipIntoUnwritableFolder()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 0, "alpha");
        t.file(QStringLiteral("b.txt"), 0, "bravo");
        // The input archive is built by Info-ZIP, so only extraction by the CLI is under test
        // here.
        QCOMPARE(run(QStringLiteral("zip"),
                     {QStringLiteral("-q"), QStringLiteral("in.zip"), QStringLiteral("a.txt"),
                      QStringLiteral("b.txt")},
                     t.root()),
                 0);
        const QString dest = t.dir(QStringLiteral("dest"));
        // The destination is made read-only so that creating each entry's file fails.
        TempTree::chmod(dest, 0555);
        QByteArray out;
        const int code = run(
            kCli, {QStringLiteral("unzip"), QStringLiteral("--dest"), dest, t.path(QStringLiteral("in.zip"))},
            {}, &out);
        // Write permission is given back before any assertion, because a failing QCOMPARE returns
        // at once and would otherwise leave a folder that the fixture cannot remove.
        TempTree::chmod(dest, 0755);
        QCOMPARE(code, 1);
        // One report per entry: two entries give exactly two "Cannot extract" lines.
        QCOMPARE(out.count("Cannot extract"), 2);
        // A failed create must not be reported as a file that already exists, which could send the
        // user to an overwrite prompt.
        QVERIFY2(!out.contains("exists"), out.constData());
    }

    // In these rows 2 is the code for a command line that is refused before any work starts, and 1
    // is the code for work that started and failed.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("zip without files") << QStringList{"zip", "x.zip"} << 2;
        QTest::newRow("unknown option") << QStringList{"unzip", "--frobnicate", "x.zip"} << 2;
        // text.zip holds plain text (see exitCodes), so zipinfo must fail on it and must not list
        // it as empty.
        QTest::newRow("zipinfo of a text file") << QStringList{"zipinfo", "text.zip"} << 1;
        QTest::newRow("test of a damaged archive") << QStringList{"unzip", "--test", "bad.zip"} << 1;
        // Adding to a file that is not an archive must fail without changing it; the final checks
        // in exitCodes confirm its bytes are unchanged.
        QTest::newRow("zip over a text file") << QStringList{"zip", "text.zip", "a.txt"} << 1;
        // Refused before anything is written, not after the archive is made.
        QTest::newRow("span under a volume")
            << QStringList{"zip", "--split", "63k", "small.zip", "a.txt"} << 2;
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        TempTree t;
        // Every row gets the same files: a text file named like an archive, a.txt with data that
        // deflate cannot shrink, and bad.zip made from a.txt and then damaged.
        t.file(QStringLiteral("text.zip"), 0, "just text");
        QByteArray noise;
        // 4000 bytes from a fixed formula, so bad.zip has the same size on every run and its
        // midpoint lands in the same place.
        for (int i = 0; i < 4000; ++i)
            noise.append(char((i * 7919) >> 3));
        t.file(QStringLiteral("a.txt"), 0, noise);
        // This exit code is not checked; the damaged-archive row fails unless bad.zip exists and
        // is damaged.
        run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("bad.zip"), QStringLiteral("a.txt")},
            t.root());
        QFile bad(t.path(QStringLiteral("bad.zip")));
        QVERIFY(bad.open(QIODevice::ReadWrite));
        bad.seek(bad.size() / 2); // inside the compressed data
        // Four bytes inside the deflated data are overwritten, so the headers still read and only
        // testing the data can show the damage.
        bad.write("\xff\xff\xff\xff");
        bad.close();
        QCOMPARE(run(kCli, args, t.root()), code);
        // Holds for every row, and matters for the split row: a refused split must not leave
        // small.zip behind.
        QVERIFY(!QFile::exists(t.path(QStringLiteral("small.zip"))));
        QFile text(t.path(QStringLiteral("text.zip")));
        QVERIFY(text.open(QIODevice::ReadOnly));
        // Every row, including "zip over a text file", must leave text.zip byte-for-byte as it
        // was.
        QCOMPARE(text.readAll(), QByteArray("just text"));
    }
};

QTEST_GUILESS_MAIN(TestZipCli)
#include "test_zipcli.moc"
