// quorvane-cli foldersize: its table, exit codes, and a CSV file that a standard reader
// (Python's csv module) reads back to the scan's values.
#include "byteargs.h"
#include "foldersize/engine/folderscan.h"
#include "foldersize/engine/foldersizereport.h"
#include "oddtree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

struct Result
{
    int code;
    QByteArray out;
    QByteArray err;
};

Result runCli(const QList<QByteArray> &args, const QString &workingDir = QString())
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    startWithByteArgs(p, QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"), QStringLiteral(" foldersize"),
                      args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

class TestFolderSizeCli : public QObject
{
    Q_OBJECT
private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QList<QByteArray>>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no folder") << QList<QByteArray>{} << 2;
        QTest::newRow("two folders") << QList<QByteArray>{"/tmp", "/tmp"} << 2;
        QTest::newRow("unknown option") << QList<QByteArray>{"--fast", "/tmp"} << 2;
        QTest::newRow("csv without file") << QList<QByteArray>{"/tmp", "--csv"} << 2;
        QTest::newRow("missing folder") << QList<QByteArray>{"/nonexistent/folder"} << 1;
    }
    void exitCodes()
    {
        QFETCH(QList<QByteArray>, args);
        QFETCH(int, code);
        const Result r = runCli(args);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }

    void tableAndCsv()
    {
        OddTree odd;
        foldersize::FolderScan scan(odd.startRaw);
        QVERIFY(scan.run());

        // A relative folder name that is not UTF-8.
        const QByteArray csvPath = QFile::encodeName(odd.tree.path(QStringLiteral("report.csv")));
        const Result r = runCli({"--csv", csvPath, "bad\xff\xfe"}, odd.start);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, odd.startRaw + "/bad\xff\xfe\t1\t17\t1\t17\nTotal: 1 folders\t1\t17\n");

        // The tree holds a folder the user may not read: the report says so on every line.
        const Result all = runCli({"--csv", csvPath, odd.startRaw});
        const bool complete = OddTree::lockedIsReadable();
        QCOMPARE(scan.totals().isComplete(), complete);
        QCOMPARE(all.code, complete ? 0 : 1);
        QByteArray expected;
        for (const auto &row : scan.rows())
            expected += row.rawPath + '\t' + QByteArray::number(row.files) + '\t' +
                        QByteArray::number(row.bytes) + '\t' + QByteArray::number(row.filesWithSubfolders) +
                        '\t' + QByteArray::number(row.bytesWithSubfolders) +
                        (complete ? QByteArray() : '\t' + QByteArray::number(row.unreadableWithSubfolders)) +
                        '\n';
        expected += "Total: " + QByteArray::number(scan.totals().folders) + " folders\t" +
                    QByteArray::number(scan.totals().files) + '\t' + QByteArray::number(scan.totals().bytes) +
                    (complete ? QByteArray() : "\t1") + '\n';
        QCOMPARE(all.out, expected);
        QCOMPARE(all.err, complete ? QByteArray()
                                   : "quorvane-cli foldersize: cannot read " + QFile::encodeName(odd.locked) +
                                         ": " + QByteArray(std::strerror(EACCES)) + '\n');

        QFile f(QFile::decodeName(csvPath));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(bytes, foldersize::csvText(foldersize::csvTable(scan.rows(), scan.totals())));

        // Strict UTF-8 decoding: the file must be valid UTF-8 to be read at all.
        QProcess py;
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  QFile::decodeName(csvPath)});
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray read = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        const QList<QStringList> table = foldersize::csvTable(scan.rows(), scan.totals());
        QCOMPARE(read.size(), table.size());
        for (qsizetype i = 0; i < table.size(); ++i) {
            QStringList row;
            for (const auto &v : read[i].toArray())
                row << v.toString();
            QCOMPARE(row, table[i]);
        }
        // Byte columns hold plain digits, the empty row is there and the totals row last.
        QCOMPARE(table.last().at(2), QString::number(scan.totals().bytes));
        QCOMPARE(table.at(table.size() - 2), QStringList(complete ? 5 : 6));
    }

    // Nothing missed is ever reported as a complete report: each path that could not be
    // read goes to standard error with its bytes, the report still comes, and the exit
    // status is 1. A folder that can be read but not searched has entries that cannot be
    // examined; one that cannot be opened is missed whole.
    void unreadableItemsReported()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        TempTree t;
        t.file(QStringLiteral("S/ok/f"), 10);
        t.file(QStringLiteral("S/listed/f1"), 5);
        t.file(QStringLiteral("S/listed/sub/f2"), 7);
        t.file(QStringLiteral("S/closed/f3"), 9);
        const QByteArray s = QFile::encodeName(t.path(QStringLiteral("S")));
        TempTree::chmod(t.path(QStringLiteral("S/listed")), 0644);
        TempTree::chmod(t.path(QStringLiteral("S/closed")), 0);
        auto restore = qScopeGuard([&] {
            TempTree::chmod(t.path(QStringLiteral("S/listed")), 0755);
            TempTree::chmod(t.path(QStringLiteral("S/closed")), 0755);
        });
        const QByteArray csvPath = QFile::encodeName(t.path(QStringLiteral("r.csv")));
        const Result r = runCli({"--csv", csvPath, s});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, s + "\t0\t0\t1\t10\t3\n" + s + "/closed\t0\t0\t0\t0\t1\n" + s +
                            "/listed\t0\t0\t0\t0\t2\n" + s +
                            "/ok\t1\t10\t1\t10\t0\nTotal: 4 folders\t1\t10\t3\n");
        const QByteArray denied = ": " + QByteArray(std::strerror(EACCES)) + '\n';
        const QByteArray prefix = "quorvane-cli foldersize: cannot read ";
        QCOMPARE(r.err, prefix + s + "/closed" + denied + prefix + s + "/listed/f1" + denied + prefix + s +
                            "/listed/sub" + denied);
        QFile f(QFile::decodeName(csvPath));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.first(), " Folder,Files,Bytes,Files (with Subfolders),Bytes (With Subfolders),"
                                "Unreadable (with Subfolders)\r");
        QCOMPARE(lines.at(lines.size() - 2), " Total: 4 folders,1,10,\"\",\"\",3\r");
    }
};

QTEST_GUILESS_MAIN(TestFolderSizeCli)
#include "test_foldersize_cli.moc"
