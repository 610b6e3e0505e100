// The listing rules of an explorer window on real folders: include specs, hide folders,
// exclude masks, the sort orders, and what a typed folder path stands for.
#include "explorer/engine/pathinput.h"
#include "core/fs/folderlister.h"
#include "explorer/engine/listfilter.h"
#include "explorer/engine/listsort.h"
#include "tempfixture.h"

#include <QtTest>

using core::FileEntry;
using explorer::ListFilter;

namespace {

QStringList names(const std::vector<FileEntry> &entries, const std::vector<int> &order)
{
    QStringList out;
    for (int i : order)
        out << entries[size_t(i)].name;
    return out;
}

QStringList filtered(const QString &folder, const ListFilter &filter)
{
    QStringList out;
    for (const FileEntry &e : core::listFolder(folder).entries)
        if (filter.accepts(e))
            out << e.name;
    out.sort();
    return out;
}

QSet<QString> asSet(const QStringList &l)
{
    return QSet<QString>(l.begin(), l.end());
}

FileEntry entry(const char *name, bool isDir = false, qint64 size = 0, qint64 mtime = 0)
{
    FileEntry e;
    e.name = QString::fromUtf8(name);
    e.isDir = isDir;
    e.size = size;
    e.mtime = mtime;
    return e;
}

} // namespace

class TestListFilter : public QObject
{
    Q_OBJECT
private slots:
    void keeps_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("hideFolders");
        QTest::addColumn<QStringList>("expected");
        // The folder holds a.txt, b.doc, apple.TXT, .hidden.txt and the folder sub.
        const QStringList all{".hidden.txt", "a.txt", "apple.TXT", "b.doc", "sub"};
        QTest::newRow("no filter") << ""
                                   << "" << false << all;
        QTest::newRow("star") << "*"
                              << "" << false << all;
        QTest::newRow("star dot star") << "*.*"
                                       << "" << false << all;
        QTest::newRow("include txt keeps folders")
            << "*.txt"
            << "" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT", "sub"};
        QTest::newRow("include txt, hide folders")
            << "*.txt"
            << "" << true << QStringList{".hidden.txt", "a.txt", "apple.TXT"};
        QTest::newRow("blank after semicolon belongs to the pattern")
            << "*.txt; *.doc"
            << "" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT", "sub"};
        QTest::newRow("two specs") << "*.txt;*.doc"
                                   << "" << false << all;
        QTest::newRow("question mark") << "?.*"
                                       << "" << false << QStringList{"a.txt", "b.doc", "sub"};
        QTest::newRow("specs matching nothing leave the folders") << "*.xyz"
                                                                  << "" << false << QStringList{"sub"};
        QTest::newRow("only semicolons") << ";;"
                                         << "" << false << QStringList{"sub"};
        QTest::newRow("exclude txt") << ""
                                     << "*.txt" << false << QStringList{"b.doc", "sub"};
        QTest::newRow("exclude hides folders too")
            << ""
            << "s*" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT", "b.doc"};
        QTest::newRow("exclude ignores case") << ""
                                              << "A*" << false << QStringList{".hidden.txt", "b.doc", "sub"};
        QTest::newRow("exclude pieces trimmed")
            << ""
            << " *.doc ; sub\t" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT"};
        QTest::newRow("empty mask matches nothing") << ""
                                                    << ";;" << false << all;
        QTest::newRow("all three") << "*.txt;*.doc"
                                   << "b*" << true << QStringList{".hidden.txt", "a.txt", "apple.TXT"};
    }
    void keeps()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(bool, hideFolders);
        QFETCH(QStringList, expected);
        TempTree t;
        for (const char *n : {"a.txt", "b.doc", "apple.TXT", ".hidden.txt"})
            t.file(QLatin1String(n));
        t.dir(QStringLiteral("sub"));
        QCOMPARE(filtered(t.root(), ListFilter(include, ListFilter::splitExcludeMasks(exclude), hideFolders)),
                 expected);
    }

    void excludeMasks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("masks");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank after semicolon") << "*.tmp; *.bak" << QStringList{"*.tmp", "*.bak"};
        QTest::newRow("empty piece kept") << "*.tmp;;*.bak" << QStringList{"*.tmp", "", "*.bak"};
        QTest::newRow("leading semicolon") << ";*.bak" << QStringList{"", "*.bak"};
        QTest::newRow("trailing semicolon adds nothing") << "*.tmp;" << QStringList{"*.tmp"};
        QTest::newRow("control characters trimmed") << "\t*.a\r\n" << QStringList{"*.a"};
        QTest::newRow("blank only") << "   " << QStringList{""};
    }
    void excludeMasks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, masks);
        QCOMPARE(ListFilter::splitExcludeMasks(text), masks);
    }

    void extensionOrder()
    {
        // Upper-cased a-z only, compared byte by byte, a prefix first, no folder grouping.
        std::vector<FileEntry> e{entry("a.TXT"),   entry("c.doc"),  entry("b.txt"),
                                 entry("x", true), entry("readme"), entry("z.tx"),
                                 entry("q.Zip"),   entry("m.é"),    entry("n.a")};
        const QStringList sorted = names(e, explorer::sortOrder(e, 0));
        QCOMPARE(asSet(sorted.mid(0, 2)), (QSet<QString>{"x", "readme"}));
        QCOMPARE(sorted.mid(2, 3), (QStringList{"n.a", "c.doc", "z.tx"}));
        QCOMPARE(asSet(sorted.mid(5, 2)), (QSet<QString>{"a.TXT", "b.txt"}));
        QCOMPARE(sorted.mid(7), (QStringList{"q.Zip", "m.é"}));
        QCOMPARE(explorer::compareByExtension(entry("a.TXT"), entry("b.txt")), 0);
        QCOMPARE(explorer::compareByExtension(entry("a.doc"), entry("b.txt")), -1);
        QCOMPARE(explorer::compareByExtension(entry("a.txt"), entry("b.tx")), 1);
        QCOMPARE(explorer::extensionKey(QStringLiteral("archive.tar.gz")), QStringLiteral(".GZ"));
        // The incremental comparison agrees with the full sort.
        QVERIFY(explorer::entryLess(entry("x"), entry("a.doc"), 0));
        QVERIFY(!explorer::entryLess(entry("a.txt"), entry("b.TXT"), 0));
    }

    void columnOrders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        // Folders first in both directions; names natural (file2 before file10).
        QTest::newRow("name") << 1 << QStringList{"Dir2", "dir10", "a.txt", "B.doc", "file2", "file10"};
        QTest::newRow("name descending")
            << -1 << QStringList{"dir10", "Dir2", "file10", "file2", "B.doc", "a.txt"};
        QTest::newRow("size, ties by name")
            << 2 << QStringList{"Dir2", "dir10", "file2", "file10", "B.doc", "a.txt"};
        QTest::newRow("size descending")
            << -2 << QStringList{"dir10", "Dir2", "a.txt", "B.doc", "file10", "file2"};
        QTest::newRow("date") << 4 << QStringList{"dir10", "Dir2", "B.doc", "a.txt", "file10", "file2"};
        QTest::newRow("date descending")
            << -4 << QStringList{"Dir2", "dir10", "file2", "file10", "a.txt", "B.doc"};
    }
    void columnOrders()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        std::vector<FileEntry> e{entry("file10", false, 5, 500),  entry("a.txt", false, 300, 200),
                                 entry("Dir2", true, 0, 50),      entry("file2", false, 5, 600),
                                 entry("B.doc", false, 100, 100), entry("dir10", true, 0, 10)};
        QCOMPARE(names(e, explorer::sortOrder(e, mode)), expected);
        // Placing one item at a time gives the same order as the full sort.
        std::vector<FileEntry> placed;
        for (const FileEntry &x : e) {
            auto at = std::upper_bound(
                placed.begin(), placed.end(), x,
                [mode](const FileEntry &a, const FileEntry &b) { return explorer::entryLess(a, b, mode); });
            placed.insert(at, x);
        }
        QStringList inc;
        for (const FileEntry &x : placed)
            inc << x.name;
        QCOMPARE(inc, expected);
    }

    void typeOrder()
    {
        // By the type text, then by name; folders first.
        std::vector<FileEntry> e{entry("z.txt"), entry("b.png"), entry("a.txt"), entry("sub", true)};
        const QStringList byType = names(e, explorer::sortOrder(e, 3));
        QCOMPARE(byType.first(), QStringLiteral("sub"));
        QVERIFY(byType.indexOf("a.txt") + 1 == byType.indexOf("z.txt"));
        const QStringList reversed = names(e, explorer::sortOrder(e, -3));
        QCOMPARE(reversed.first(), QStringLiteral("sub"));
        const QStringList files = byType.mid(1);
        QCOMPARE(QStringList(files.rbegin(), files.rend()), reversed.mid(1));
    }

    void typedPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // "@" stands for the base folder, "~" for HOME
        QTest::newRow("absolute") << "/usr/share"
                                  << "/usr/share";
        QTest::newRow("trailing slash") << "/usr/share/"
                                        << "/usr/share";
        QTest::newRow("blanks around") << "  /usr \n"
                                       << "/usr";
        QTest::newRow("dot dot") << "/usr/share/../lib"
                                 << "/usr/lib";
        QTest::newRow("home") << "~"
                              << "~";
        QTest::newRow("below home") << "~/docs/"
                                    << "~/docs";
        QTest::newRow("variable") << "$PROJ/x"
                                  << "/srv/proj/x";
        QTest::newRow("braced variable") << "${PROJ}x"
                                         << "/srv/projx";
        QTest::newRow("value not expanded again") << "$ODD"
                                                  << "/a/$PROJ";
        QTest::newRow("lone dollar stays") << "/a/$/b$"
                                           << "/a/$/b$";
        QTest::newRow("unset variable") << "$NOPE/x"
                                        << "";
        QTest::newRow("unknown user") << "~no-such-user-qv/x"
                                      << "";
        QTest::newRow("relative") << "sub/deeper"
                                  << "@/sub/deeper";
        QTest::newRow("parent") << ".."
                                << "@/..";
        QTest::newRow("file address") << "file:///tmp/a%20b"
                                      << "/tmp/a b";
        QTest::newRow("remote address") << "file://host/x"
                                        << "";
        QTest::newRow("empty") << "  "
                               << "";
    }
    void typedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const QString base = QStringLiteral("/base/folder");
        auto env = [](const QString &name, QString *value) {
            static const QHash<QString, QString> vars{
                {"PROJ", "/srv/proj"}, {"ODD", "/a/$PROJ"}, {"HOME", "/home/tester"}};
            if (!vars.contains(name))
                return false;
            *value = vars.value(name);
            return true;
        };
        expected.replace(QLatin1Char('@'), base);
        if (expected.startsWith(QLatin1Char('~')))
            expected = QStringLiteral("/home/tester") + expected.mid(1);
        QCOMPARE(explorer::expandTypedPath(typed, base, env), QDir::cleanPath(expected));
        // A relative path with no folder to start from stands for nothing.
        if (expected.startsWith(base))
            QVERIFY(explorer::expandTypedPath(typed, QString(), env).isEmpty());
    }

    void typedFolderCase()
    {
        TempTree t;
        t.dir(QStringLiteral("Music/Albums"));
        t.dir(QStringLiteral("Docs"));
        t.dir(QStringLiteral("docs"));
        t.file(QStringLiteral("plain.txt"));
        QCOMPARE(explorer::resolveTypedFolder(t.path("music/ALBUMS/"), QString()), t.path("Music/Albums"));
        QCOMPARE(explorer::resolveTypedFolder(QStringLiteral("MUSIC"), t.root()), t.path("Music"));
        QCOMPARE(explorer::resolveTypedFolder(t.path("docs"), QString()), t.path("docs")); // exact wins
        QVERIFY(explorer::resolveTypedFolder(t.path("DOCS"), QString()).isEmpty());        // two candidates
        QVERIFY(explorer::resolveTypedFolder(t.path("plain.txt"), QString()).isEmpty());   // not a folder
        QVERIFY(explorer::resolveTypedFolder(t.path("missing"), QString()).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestListFilter)
#include "test_listfilter.moc"
