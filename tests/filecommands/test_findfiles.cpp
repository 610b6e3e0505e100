// The Find engine: wildcard names, case folding, streaming batches, cancel, odd names, and
// what it and the Properties totals could not read.
#include "core/fs/pathcodec.h"
#include "fileops/engine/findfiles.h"
#include "fileops/engine/treetotals.h"
#include "tempfixture.h"

#include <QTest>
#include <fcntl.h>
#include <unistd.h>

// Each test builds a throwaway tree with TempTree and drives FindFiles or NameMatcher directly on
// the calling thread, so no event loop is needed and QTEST_APPLESS_MAIN is enough.
class TestFindFiles : public QObject
{
    Q_OBJECT

    static QStringList names(const QString &root, const QString &pattern)
    {
        // Gathers the hits of every batch as paths relative to root by cutting root and its
        // separator; sorting removes any dependence on the order in which the walk visits folders.
        fileops::FindFiles f(root, pattern);
        QStringList out;
        f.setBatchHook([&](const QList<fileops::FindHit> &hits) {
            for (const auto &h : hits)
                out << h.path.mid(root.size() + 1);
        });
        f.run();
        out.sort();
        return out;
    }

private slots:
    // The rows pin the matcher's rules: with wildcards the whole name must match, ? takes exactly
    // one character, a pattern without wildcards may match anywhere in the name, case folds beyond
    // ASCII, and a semicolon separates alternatives.
    void matcher_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("star ext") << "*.txt"
                                  << "Notes.TXT" << true;
        QTest::newRow("star needs backtracking") << "a*b*c"
                                                 << "axxbyybzc" << true;
        QTest::newRow("star at the end only") << "*.txt"
                                              << "a.txt.bak" << false;
        QTest::newRow("question one char") << "r?port"
                                           << "Report" << true;
        QTest::newRow("question not zero") << "r?port"
                                           << "rport" << false;
        QTest::newRow("plain text is contained") << "port"
                                                 << "REPORT.doc" << true;
        QTest::newRow("non-ascii folds") << "*ÄPFEL*"
                                         << "äpfel.txt" << true;
        QTest::newRow("several patterns") << "*.png; *.jpg"
                                          << "a.JPG" << true;
        // Brackets are literal, so "[a]*" matches only names that begin with the three characters
        // [a]; "a1" fails where a glob character class would accept it.
        QTest::newRow("brackets are plain") << "[a]*"
                                            << "[a]1" << true;
        QTest::newRow("brackets not a class") << "[a]*"
                                              << "a1" << false;
    }
    void matcher()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(fileops::NameMatcher(pattern).matches(name), match);
    }

    void searchesTheWholeTree()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"));
        t.file(QStringLiteral("sub/B.TXT"));
        t.file(QStringLiteral("sub/deep/er/c.txt"));
        t.file(QStringLiteral("sub/d.doc"));
        // A folder is matched by its name like a file, which is why folder.txt appears among the
        // expected hits.
        t.dir(QStringLiteral("folder.txt"));
        // Hidden folders are searched too: .hidden/e.txt is expected.
        t.file(QStringLiteral(".hidden/e.txt"));
        // loop points back at sub. Following it would report sub's files a second time, so the
        // first comparison also shows that the link is not followed.
        QVERIFY(::symlink(qPrintable(t.path(QStringLiteral("sub"))),
                          qPrintable(t.path(QStringLiteral("loop")))) == 0);
        QCOMPARE(names(t.root(), QStringLiteral("*.txt")),
                 (QStringList{".hidden/e.txt", "a.txt", "folder.txt", "sub/B.TXT", "sub/deep/er/c.txt"}));
        // A link is a match by its own name, and is never followed.
        QCOMPARE(names(t.root(), QStringLiteral("loop")), QStringList{"loop"});
    }

    void oddNamesSurvive()
    {
        TempTree t;
        // The name holds a byte that is not valid UTF-8 and a newline. It is created with open on
        // the raw bytes so that it never passes through a QString.
        const QByteArray raw = QFile::encodeName(t.root()) + "/bad\xff name\nx.txt";
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        fileops::FindFiles f(t.root(), QStringLiteral("*.txt"));
        QList<fileops::FindHit> hits;
        f.setBatchHook([&](const QList<fileops::FindHit> &h) { hits << h; });
        QVERIFY(f.run());
        QCOMPARE(hits.size(), 1);
        // The reported QString must encode back to the exact original bytes, so the hit survives a
        // round trip through the path codec.
        QCOMPARE(core::encodePath(hits.first().path), raw);
        ::unlink(raw.constData()); // QTemporaryDir cannot remove a name that is not UTF-8
    }

    void streamsAndCancels()
    {
        TempTree t;
        for (int d = 0; d < 20; ++d)
            for (int i = 0; i < 20; ++i)
                t.file(QStringLiteral("d%1/f%2.dat").arg(d).arg(i));
        fileops::FindFiles f(t.root(), QStringLiteral("*.dat"));
        // There are 400 files in batches of 10. The hook cancels once 50 hits are counted, which
        // is the fifth batch at the earliest, so at least 5 batches arrive; fewer than 400 hits
        // shows the rest were never reported.
        f.setBatchSize(10);
        int batches = 0, hits = 0;
        f.setBatchHook([&](const QList<fileops::FindHit> &h) {
            ++batches;
            hits += int(h.size());
            if (hits >= 50)
                f.cancel();
        });
        // run returns false when the search ends by cancel.
        QVERIFY(!f.run());
        QVERIFY(batches >= 5);
        QVERIFY2(hits < 400, "the search went on after it was cancelled");
    }

    // What the search could not read is named, and its end is no plain success: a folder
    // that cannot be opened, and the entries of one that can be read but not searched.
    void unreadableFolderIsReported_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("missed");
        // Mode 0 denies listing the folder, so only the folder itself is reported as missed.
        QTest::newRow("cannot be opened") << 0 << QStringList{"closed"};
        // With 0644 the names can be listed but, without execute permission, no entry can be
        // examined, so each entry is reported instead of the folder.
        QTest::newRow("cannot be searched") << 0644 << QStringList{"closed/b.txt", "closed/sub"};
    }
    void unreadableFolderIsReported()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, missed);
        // Root bypasses permission bits, so the folder would be read and nothing would be missed.
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        TempTree t;
        t.file(QStringLiteral("open/a.txt"));
        t.file(QStringLiteral("closed/b.txt"));
        t.file(QStringLiteral("closed/sub/c.txt"));
        TempTree::chmod(t.path(QStringLiteral("closed")), mode);
        // The guard restores 0755 so TempTree can remove the folder even when a check returns
        // early.
        auto restore = qScopeGuard([&] { TempTree::chmod(t.path(QStringLiteral("closed")), 0755); });
        fileops::FindFiles f(t.root(), QStringLiteral("*.txt"));
        int hits = 0;
        f.setBatchHook([&](const QList<fileops::FindHit> &h) { hits += int(h.size()); });
        QVERIFY(f.run());
        // Only open/a.txt is reachable.
        QCOMPARE(hits, 1);
        QStringList got = f.unreadable();
        got.sort();
        for (QString &p : missed)
            p = t.path(p);
        QCOMPARE(got, missed);
        QCOMPARE(f.state(), core::Job::FinishedWithFailures);
        // One failure is counted per unreadable path, matching the number of expected paths.
        QCOMPARE(f.failures(), qint64(missed.size()));

        // Properties counts the same tree: its totals say they are lower bounds.
        const std::atomic<bool> never{false};
        // The cancel flag is never set, so complete stays true even though some paths could not be
        // read; unreadable is what marks the totals as lower bounds.
        const fileops::TreeTotals totals = fileops::CountTree({t.root()}, never);
        QVERIFY(totals.complete);
        QCOMPARE(totals.unreadable, qint64(missed.size()));
        QCOMPARE(totals.files, 1);

        // Readable again, nothing is missed.
        TempTree::chmod(t.path(QStringLiteral("closed")), 0755);
        // The same FindFiles object is run again: its unreadable list and state are reset, so
        // nothing carries over from the first run.
        QVERIFY(f.run());
        QCOMPARE(f.state(), core::Job::Finished);
        QVERIFY(f.unreadable().isEmpty());
        QCOMPARE(fileops::CountTree({t.root()}, never).unreadable, 0);
    }
};

QTEST_APPLESS_MAIN(TestFindFiles)
#include "test_findfiles.moc"
