// The folder size scan against `find`, its order, cancelling, and the report's CSV text.
#include "core/fs/pathcodec.h"
#include "deeptree.h"
#include "foldersize/engine/folderscan.h"
#include "foldersize/engine/foldersizereport.h"
#include "oddtree.h"

#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

using foldersize::FolderScan;

class TestFolderScan : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { FolderScan::setPhaseHook({}); }

    void figuresAgreeWithFind_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }
    void figuresAgreeWithFind()
    {
        QFETCH(int, threads);
        OddTree odd;
        const auto expected = OddTree::findFigures(odd.startRaw);
        FolderScan scan(odd.startRaw);
        scan.setThreads(threads);
        QVERIFY(scan.run());
        QVERIFY(scan.startReadable());

        std::map<QByteArray, OddTree::Figures> got;
        for (const foldersize::FolderRow &r : scan.rows())
            got[r.rawPath] = {r.files, r.bytes, r.filesWithSubfolders, r.bytesWithSubfolders};
        QCOMPARE(got.size(), expected.size());
        for (const auto &[path, e] : expected) {
            QVERIFY2(got.count(path), path.constData());
            const OddTree::Figures &g = got[path];
            QVERIFY2(g.files == e.files && g.bytes == e.bytes && g.subFiles == e.subFiles &&
                         g.subBytes == e.subBytes,
                     path.constData());
        }

        const OddTree::Figures &root = got[odd.startRaw];
        QCOMPARE(scan.totals().folders, qint64(scan.rows().size()));
        QCOMPARE(scan.totals().files, root.subFiles);
        QCOMPARE(scan.totals().bytes, root.subBytes);
        QVERIFY(root.subBytes > (quint64(1) << 32)); // the big file did not wrap
        // Hidden folders count; the sibling Data2 and the linked folder do not.
        QVERIFY(got.count(odd.startRaw + "/.dotdir/inner"));
        QVERIFY(!got.count(odd.startRaw + "2"));
        QVERIFY(!got.count(odd.startRaw + "/link-to-dir"));
        // The unreadable folder is a row of its own with nothing in it.
        const QByteArray locked = QFile::encodeName(odd.locked);
        QVERIFY(got.count(locked));
        if (!OddTree::lockedIsReadable()) {
            QCOMPARE(got[locked].files, 0);
            QVERIFY(!got.count(locked + "/sub"));
        }
        // A name that is not UTF-8 shows a replacement character but keeps its bytes.
        const auto bad = std::find_if(scan.rows().begin(), scan.rows().end(),
                                      [](const auto &r) { return r.rawPath.endsWith("/bad\xff\xfe"); });
        QVERIFY(bad != scan.rows().end());
        QVERIFY(bad->path.endsWith(QStringLiteral("/bad\uFFFD\uFFFD")));
    }

    // Threads that take work from each other: a chain deeper than a thread keeps open, wide
    // parts, hard links (each name counts, as find has it), the same figures and the same
    // listing order whatever the number of threads.
    void parallelWalkAgreesWithFind_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
        QTest::newRow("four threads") << 4;
    }
    void parallelWalkAgreesWithFind()
    {
        QFETCH(int, threads);
        TempTree t;
        QString chain = QStringLiteral("S/chain");
        for (int depth = 0; depth < 150; ++depth) {
            chain += QStringLiteral("/c%1").arg(depth);
            if (depth % 10 == 0)
                t.file(chain + QStringLiteral("/f"), depth + 1);
        }
        for (int w = 0; w < 200; ++w) {
            const QString wide = QStringLiteral("S/wide/w%1").arg(w);
            t.file(wide + QStringLiteral("/a"), w);
            if (w % 7 == 0)
                t.dir(wide + QStringLiteral("/empty/too"));
            if (w % 5 == 0)
                QVERIFY(::link(QFile::encodeName(t.path(wide + QStringLiteral("/a"))).constData(),
                               QFile::encodeName(t.path(wide + QStringLiteral("/again"))).constData()) == 0);
        }
        const QByteArray start = QFile::encodeName(t.path(QStringLiteral("S")));
        const auto expected = OddTree::findFigures(start);

        FolderScan one(start);
        one.setThreads(1);
        QVERIFY(one.run());
        FolderScan scan(start);
        scan.setThreads(threads);
        QVERIFY(scan.run());
        QVERIFY(scan.succeeded());
        QCOMPARE(scan.rows().size(), qsizetype(expected.size()));
        for (const foldersize::FolderRow &r : scan.rows()) {
            QVERIFY2(expected.count(r.rawPath), r.rawPath.constData());
            const OddTree::Figures &e = expected.at(r.rawPath);
            QVERIFY2(r.files == e.files && r.bytes == e.bytes && r.filesWithSubfolders == e.subFiles &&
                         r.bytesWithSubfolders == e.subBytes,
                     r.rawPath.constData());
        }
        QCOMPARE(scan.listingOrder(), one.listingOrder());
    }

    // Recording files in the same walk: every regular file `find` lists, with its size and
    // name bytes, filed under its folder's row; the rows stay as they were.
    void recordsFilesAsFindDoes_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }
    void recordsFilesAsFindDoes()
    {
        QFETCH(int, threads);
        OddTree odd;
        QProcess find;
        find.start(QStringLiteral("find"),
                   {odd.start, QStringLiteral("-xdev"), QStringLiteral("-type"), QStringLiteral("f"),
                    QStringLiteral("-printf"), QStringLiteral("%s %p\\0")});
        QVERIFY(find.waitForFinished(60000));
        std::map<QByteArray, quint64> expected;
        for (const QByteArray &line : find.readAllStandardOutput().split('\0'))
            if (!line.isEmpty())
                expected[line.mid(line.indexOf(' ') + 1)] = line.left(line.indexOf(' ')).toULongLong();

        FolderScan plain(odd.startRaw);
        plain.setThreads(threads);
        QVERIFY(plain.run());
        QVERIFY(plain.files().empty());
        FolderScan scan(odd.startRaw);
        scan.setThreads(threads);
        scan.setRecordFiles(true);
        QVERIFY(scan.run());
        QCOMPARE(scan.rows().size(), plain.rows().size());
        for (qsizetype i = 0; i < scan.rows().size(); ++i) {
            QCOMPARE(scan.rows()[i].rawPath, plain.rows()[i].rawPath);
            QCOMPARE(scan.rows()[i].bytesWithSubfolders, plain.rows()[i].bytesWithSubfolders);
        }

        std::map<QByteArray, quint64> got;
        std::map<QByteArray, QByteArray> types;
        for (const foldersize::FileRecord &f : scan.files()) {
            got[scan.rawFilePath(f)] = f.bytes;
            types[scan.fileName(f)] = scan.fileTypes()[f.type];
        }
        QCOMPARE(got, expected);
        QCOMPARE(types["a.txt"], QByteArray("txt"));
        QCOMPARE(types[".hidden"], QByteArray()); // a hidden file has no extension
        QCOMPARE(types["huge.bin"], QByteArray("bin"));
        // Each extension is numbered once, whichever thread met it.
        QSet<QByteArray> unique;
        for (const QByteArray &t : scan.fileTypes())
            unique.insert(t);
        QCOMPARE(qsizetype(unique.size()), qsizetype(scan.fileTypes().size()));
    }

    // A folder of 100,000 empty files: all recorded, at no more than 64 bytes each.
    void recordsManyFilesCompactly()
    {
        TempTree tree;
        const QByteArray dir = QFile::encodeName(tree.dir(QStringLiteral("many")));
        for (int i = 0; i < 100000; ++i) {
            const QByteArray name = dir + "/file-" + QByteArray::number(i) + (i % 3 ? ".dat" : ".log");
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        FolderScan scan(QFile::encodeName(tree.root()));
        scan.setRecordFiles(true);
        QVERIFY(scan.run());
        QCOMPARE(qint64(scan.files().size()), qint64(100000));
        QCOMPARE(scan.fileTypes().size(), size_t(3));
        QVERIFY2(scan.recordedBytes() <= 64 * 100000, QByteArray::number(scan.recordedBytes()).constData());
        QCOMPARE(scan.rows()[scan.files().front().folder].rawPath, dir);
    }

    // What the scan cannot read reaches its rows, its totals, its list and its outcome: a
    // folder it cannot open, and the entries of one it can read but not search (each of
    // those gives EACCES when examined). One locked folder is read by the first thread, the
    // other below the depth where a second thread takes over.
    void unreadableItemsMarkTheirRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("threads");
        QTest::newRow("cannot be opened, one thread") << 0 << 1;
        QTest::newRow("cannot be opened, two threads") << 0 << 2;
        QTest::newRow("cannot be searched, one thread") << 0644 << 1;
        QTest::newRow("cannot be searched, two threads") << 0644 << 2;
    }
    void unreadableItemsMarkTheirRows()
    {
        QFETCH(int, mode);
        QFETCH(int, threads);
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        TempTree t;
        t.file(QStringLiteral("S/ok/f"), 10);
        // In the order of their paths, as the scan lists what it missed.
        QStringList locked;
        for (const QString &l : {QStringLiteral("S/mid/x/deep"), QStringLiteral("S/top")}) {
            t.file(l + QStringLiteral("/f1"), 5);
            t.file(l + QStringLiteral("/sub/f2"), 7);
            locked << t.path(l);
            TempTree::chmod(locked.last(), mode);
        }
        auto restore = qScopeGuard([&] {
            for (const QString &l : locked)
                TempTree::chmod(l, 0755);
        });
        FolderScan scan(QFile::encodeName(t.path(QStringLiteral("S"))));
        scan.setThreads(threads);
        QVERIFY(scan.run());

        // Opened: the one folder is missed. Listed but not searchable: both its entries.
        const qint64 each = mode == 0 ? 1 : 2;
        QStringList expected;
        for (const QString &l : locked)
            expected << (mode == 0 ? QStringList{l} : QStringList{l + "/f1", l + "/sub"});
        QStringList missed;
        for (const foldersize::UnreadableItem &item : scan.unreadableItems()) {
            missed << QFile::decodeName(item.rawPath);
            QCOMPARE(item.error, EACCES);
        }
        QCOMPARE(missed, expected);

        std::map<QString, foldersize::FolderRow> rows;
        for (const foldersize::FolderRow &r : scan.rows())
            rows[r.path.mid(t.root().size() + 1)] = r;
        QCOMPARE(rows["S/top"].unreadable, each);
        QCOMPARE(rows["S/top"].unreadableWithSubfolders, each);
        QCOMPARE(rows["S/mid/x/deep"].unreadable, each);
        QCOMPARE(rows["S/mid"].unreadable, 0);
        QCOMPARE(rows["S/mid"].unreadableWithSubfolders, each);
        QVERIFY(rows["S/ok"].isComplete());
        QCOMPARE(rows["S"].unreadableWithSubfolders, 2 * each);
        QCOMPARE(rows["S"].bytesWithSubfolders, quint64(10)); // what could be read
        QCOMPARE(scan.totals().unreadable, 2 * each);

        // The outcome is no plain success.
        QCOMPARE(scan.state(), core::Job::FinishedWithFailures);
        QCOMPARE(scan.failures(), 2 * each);
        QVERIFY(!scan.succeeded());

        // The CSV gains a last column with the counts; the described five stay in place.
        const QList<QStringList> table = foldersize::csvTable(scan.rows(), scan.totals());
        QCOMPARE(table.first().mid(5), QStringList{QStringLiteral("Unreadable (with Subfolders)")});
        QCOMPARE(table.at(1),
                 (QStringList{t.path(QStringLiteral("S")), "0", "0", "1", "10", QString::number(2 * each)}));
        QCOMPARE(table.last().mid(2), (QStringList{"10", "", "", QString::number(2 * each)}));
        for (const QStringList &row : table)
            QCOMPARE(row.size(), 6);
    }

    void rowsSortedAndListingDepthFirst()
    {
        OddTree odd;
        FolderScan scan(odd.startRaw + "/"); // a trailing "/" names the same folder
        QVERIFY(scan.run());
        // Sorted by path with a "/" behind it, by character code: upper case first, and a
        // folder's subtree right behind it.
        QStringList paths;
        for (const auto &r : scan.rows())
            paths << r.path;
        QCOMPARE(paths.first(), odd.start);
        for (qsizetype i = 1; i < paths.size(); ++i)
            QVERIFY2((paths[i - 1] + '/').compare(paths[i] + '/') < 0, qPrintable(paths[i]));
        QVERIFY(paths.indexOf(odd.start + "/Deep") < paths.indexOf(odd.start + "/deep"));
        QCOMPARE(paths.indexOf(odd.start + "/deep/a"), paths.indexOf(odd.start + "/deep") + 1);

        const QStringList listing = scan.listingOrder();
        QCOMPARE(listing.size(), paths.size());
        QCOMPARE(listing.first(), odd.start);
        for (qsizetype i = 1; i < listing.size(); ++i) {
            const QString parent = listing[i].left(listing[i].lastIndexOf('/'));
            QVERIFY2(listing.indexOf(parent) >= 0 && listing.indexOf(parent) < i, qPrintable(listing[i]));
        }
        // Depth first: a folder's subtree follows it without interruption.
        const qsizetype deep = listing.indexOf(odd.start + "/deep");
        QCOMPARE(listing.mid(deep, 4), QStringList({odd.start + "/deep", odd.start + "/deep/a",
                                                    odd.start + "/deep/a/b", odd.start + "/deep/a/b/c"}));
    }

    void singleFolderAndOddStarts()
    {
        TempTree t;
        t.file(QStringLiteral("only/one"), 5);
        FolderScan scan(QFile::encodeName(t.path(QStringLiteral("only"))));
        QVERIFY(scan.run());
        QCOMPARE(scan.rows().size(), 1);
        QCOMPARE(scan.rows().first().filesWithSubfolders, scan.rows().first().files);
        QCOMPARE(scan.rows().first().bytesWithSubfolders, quint64(5));
        QCOMPARE(foldersize::totalText(scan.totals().folders), QStringLiteral(" Total: 1 folders"));
        QVERIFY(!scan.startIsVolumeRoot());
        QCOMPARE(scan.state(), core::Job::Finished);
        QVERIFY(scan.unreadableItems().empty() && scan.totals().isComplete());

        FolderScan missing(QFile::encodeName(t.path(QStringLiteral("nothing here"))));
        QVERIFY(missing.run());
        QVERIFY(!missing.startReadable());
        QCOMPARE(missing.startError(), ENOENT);
        QCOMPARE(missing.totals().files, 0);
        QCOMPARE(missing.state(), core::Job::FinishedWithFailures);

        FolderScan none{QByteArray()};
        QVERIFY(none.run());
        QCOMPARE(none.rows().size(), 0);

        FolderScan root("/");
        root.setPhaseHook([](FolderScan *s, FolderScan::Phase p) {
            if (p == FolderScan::Listing)
                s->cancel(); // only the volume-root test is wanted, not a scan of "/"
        });
        QVERIFY(!root.run());
        QVERIFY(root.startIsVolumeRoot());
    }

    void startFolderIsLink()
    {
        // A home folder may well be a link: the scan goes through it as through the folder.
        OddTree odd;
        const QString link = odd.tree.path(QStringLiteral("link-to-data"));
        QVERIFY(QFile::link(odd.start, link));
        FolderScan viaLink(core::encodePath(link)), direct(odd.startRaw);
        QVERIFY(viaLink.run());
        QVERIFY(direct.run());
        QVERIFY(viaLink.startReadable());
        QVERIFY(viaLink.rows().size() > 1);
        QCOMPARE(viaLink.rows().size(), direct.rows().size());
        QCOMPARE(viaLink.totals().files, direct.totals().files);
        QCOMPARE(viaLink.totals().bytes, direct.totals().bytes);
    }

    void treeDeeperThanPathMax()
    {
        TempTree t;
        DeepTree deep(core::encodePath(t.root()));
        qint64 files = 0;
        quint64 bytes = 0;
        deep.findFigures(&files, &bytes);
        FolderScan scan(deep.root);
        QVERIFY(scan.run());
        QCOMPARE(scan.totals().files, files);
        QCOMPARE(scan.totals().bytes, bytes);
        QCOMPARE(scan.totals().folders, qint64(deep.levels + 1 + deep.levels / 10));
        QCOMPARE(scan.rows().first().filesWithSubfolders, files);
        QCOMPARE(scan.rows().first().bytesWithSubfolders, bytes);
    }

    void cancelInEachPhase_data()
    {
        QTest::addColumn<int>("phase");
        QTest::newRow("listing") << int(FolderScan::Listing);
        QTest::newRow("totaling") << int(FolderScan::Totaling);
        QTest::newRow("subtotaling") << int(FolderScan::Subtotaling);
    }
    void cancelInEachPhase()
    {
        QFETCH(int, phase);
        OddTree odd;
        QList<int> seen;
        FolderScan::setPhaseHook([&](FolderScan *s, FolderScan::Phase p) {
            seen << p;
            if (p == phase)
                s->cancel();
        });
        FolderScan scan(odd.startRaw);
        QVERIFY(!scan.run());
        QCOMPARE(scan.phase(), FolderScan::Canceled);
        QCOMPARE(seen.last(), int(FolderScan::Canceled));
        QCOMPARE(seen.at(seen.size() - 2), phase);
        QVERIFY(scan.rows().isEmpty());

        // Phases run in their order, and the flag is cleared when a scan starts again.
        FolderScan::setPhaseHook([&](FolderScan *, FolderScan::Phase p) { seen << p; });
        seen.clear();
        QVERIFY(scan.run());
        QCOMPARE(seen, QList<int>({FolderScan::Listing, FolderScan::Totaling, FolderScan::Subtotaling,
                                   FolderScan::Finished}));
    }

    void formatBytes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << "en_US" << quint64(999) << "999";
        QTest::newRow("grouped") << "en_US" << quint64(1234567) << "1,234,567";
        QTest::newRow("over 4 GiB") << "en_US" << quint64(4294967301ULL) << "4,294,967,301";
        QTest::newRow("largest") << "en_US" << quint64(18446744073709551615ULL)
                                 << "18,446,744,073,709,551,615";
        QTest::newRow("German") << "de_DE" << quint64(1234567) << "1.234.567";
        QTest::newRow("C locale still groups") << "C" << quint64(1234567) << "1,234,567";
    }
    void formatBytes()
    {
        QFETCH(QString, locale);
        QFETCH(quint64, value);
        QFETCH(QString, text);
        QCOMPARE(foldersize::formatBytes(value, QLocale(locale)), text);
    }

    void csvCells_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QStringList{" Folder", "12", "3456"} << QByteArray(" Folder,12,3456\r\n");
        QTest::newRow("empty cells") << QStringList{"", "", ""} << QByteArray("\"\",\"\",\"\"\r\n");
        QTest::newRow("comma") << QStringList{"/a,b", "1"} << QByteArray("\"/a,b\",1\r\n");
        QTest::newRow("quote") << QStringList{"/say \"hi\"", "1"} << QByteArray("\"/say \"\"hi\"\"\",1\r\n");
        QTest::newRow("line break") << QStringList{"/new\nline", "1"} << QByteArray("\"/new\nline\",1\r\n");
        QTest::newRow("carriage return") << QStringList{"/cr\r", "1"} << QByteArray("\"/cr\r\",1\r\n");
        QTest::newRow("not ASCII") << QStringList{"/caf\u00e9"} << QByteArray("/caf\xc3\xa9\r\n");
    }
    void csvCells()
    {
        QFETCH(QStringList, row);
        QFETCH(QByteArray, line);
        QCOMPARE(foldersize::csvText({row}), line);
    }

    void csvTableShape()
    {
        foldersize::FolderRow r;
        r.path = QStringLiteral("/x");
        r.files = 2;
        r.bytes = 12345;
        r.filesWithSubfolders = 3;
        r.bytesWithSubfolders = 5000000000ULL;
        const QByteArray text = foldersize::csvText(foldersize::csvTable({r}, {1, 2, 12345}));
        QCOMPARE(text, QByteArray(" Folder,Files,Bytes,Files (with Subfolders),Bytes (With Subfolders)\r\n"
                                  "/x,2,12345,3,5000000000\r\n"
                                  "\"\",\"\",\"\",\"\",\"\"\r\n"
                                  " Total: 1 folders,2,12345,\"\",\"\"\r\n"));
    }

    void csvWriteFailure()
    {
        TempTree t;
        const QString target = t.path(QStringLiteral("no such folder/report.csv"));
        QCOMPARE(foldersize::writeCsvFile(target, "x"), QStringLiteral("Cannot Create file ") + target);
        const QString ok = t.path(QStringLiteral("report.csv"));
        t.file(QStringLiteral("report.csv"), 0, "old contents that are longer");
        QCOMPARE(foldersize::writeCsvFile(ok, "new"), QString());
        QFile f(ok);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
    }
};

QTEST_APPLESS_MAIN(TestFolderScan)
#include "test_folderscan.moc"
