// quorvane-cli zip|unzip|zipinfo run as a process, checked against Info-ZIP.
#include "tempfixture.h"
#include "zipfixture.h"

#include <QTest>

using namespace zipfixture;

namespace {
const QString kCli = QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli");
}

class TestZipCli : public QObject
{
    Q_OBJECT
private slots:
    void zipThenUnzipRoundTrip()
    {
        TempTree t;
        t.file(QStringLiteral("src/a.txt"), 0, "alpha");
        t.file(QStringLiteral("src/sub/a*.txt"), 0, "star");
        t.file(QStringLiteral("src/sub/ab.txt"), 0, "ab");
        const QString pw = t.file(QStringLiteral("pw"), 0, "letmein\n");
        const QString zip = t.path(QStringLiteral("out.zip"));
        QCOMPARE(run(kCli,
                     {QStringLiteral("zip"), QStringLiteral("--recurse"), QStringLiteral("--paths"),
                      QStringLiteral("--password-file"), pw, zip, QStringLiteral("src")},
                     t.root()),
                 0);
        QCOMPARE(run(QStringLiteral("unzip"),
                     {QStringLiteral("-tq"), QStringLiteral("-P"), QStringLiteral("letmein"), zip}),
                 0);

        QByteArray listing;
        QCOMPARE(run(kCli, {QStringLiteral("zipinfo"), zip}, {}, &listing), 0);
        QVERIFY(listing.startsWith("File Name\tDate\tOrig. Size\tComp. Size\tRatio\tPath\n"));
        QVERIFY(listing.contains("a*.txt\t"));

        // One entry by its exact name: the pattern-like name pulls in nothing else.
        const QString dest = t.dir(QStringLiteral("dest"));
        QCOMPARE(run(kCli, {QStringLiteral("unzip"), QStringLiteral("--dest"), dest,
                            QStringLiteral("--password-file"), pw, zip, QStringLiteral("src/sub/a*.txt")}),
                 0);
        QCOMPARE(snapshot(dest).keys(), (QList<QByteArray>{"/src", "/src/sub", "/src/sub/a*.txt"}));
        // Again: the file exists and is not replaced without --overwrite.
        QCOMPARE(run(kCli, {QStringLiteral("unzip"), QStringLiteral("--dest"), dest,
                            QStringLiteral("--password-file"), pw, zip, QStringLiteral("src/sub/a*.txt")}),
                 1);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("zip without files") << QStringList{"zip", "x.zip"} << 2;
        QTest::newRow("unknown option") << QStringList{"unzip", "--frobnicate", "x.zip"} << 2;
        QTest::newRow("zipinfo of a text file") << QStringList{"zipinfo", "text.zip"} << 1;
        QTest::newRow("test of a damaged archive") << QStringList{"unzip", "--test", "bad.zip"} << 1;
        QTest::newRow("zip over a text file") << QStringList{"zip", "text.zip", "a.txt"} << 1;
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        TempTree t;
        t.file(QStringLiteral("text.zip"), 0, "just text");
        QByteArray noise;
        for (int i = 0; i < 4000; ++i)
            noise.append(char((i * 7919) >> 3));
        t.file(QStringLiteral("a.txt"), 0, noise);
        run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("bad.zip"), QStringLiteral("a.txt")},
            t.root());
        QFile bad(t.path(QStringLiteral("bad.zip")));
        QVERIFY(bad.open(QIODevice::ReadWrite));
        bad.seek(bad.size() / 2); // inside the compressed data
        bad.write("\xff\xff\xff\xff");
        bad.close();
        QCOMPARE(run(kCli, args, t.root()), code);
        QFile text(t.path(QStringLiteral("text.zip")));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("just text"));
    }
};

QTEST_GUILESS_MAIN(TestZipCli)
#include "test_zipcli.moc"
