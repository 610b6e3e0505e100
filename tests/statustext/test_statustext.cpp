/*
 * Tests the explorer status-bar text helpers: item and size texts, free space, captions, folder
 * byte totals and disk free space. Most checks are data driven: each `_data` slot adds columns and
 * rows, QTest runs the matching slot once per row, and `QFETCH` reads that row's values. `init`
 * puts the default locale back to C before every test, so the decimal separator is a dot and no
 * grouping appears unless a test sets another locale itself. `listingTotal` builds a real folder
 * tree with `TempTree` for each row and compares `ListingTotalBytes` against sums of the file
 * sizes it wrote.
 */
#include "explorer/engine/statustext.h"

#include "tempfixture.h"

#include <QLocale>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace explorer;

class TestStatusText : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so the German locale set in
    // `localeDecimalSeparatorWithoutGrouping` cannot leak into the tests after it.
    void init() { QLocale::setDefault(QLocale::c()); }
    // Runs once after the last test and hands the default locale back to the system setting.
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void itemText_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // With zero bytes no size part is appended at all; a count of one gives the singular
        // "item".
        QTest::newRow("empty folder") << "Total: " << 0LL << 0LL << "Total: 0 items";
        QTest::newRow("one empty file") << "Total: " << 1LL << 0LL << "Total: 1 item";
        // Sizes below 1 MiB are whole KB: 500 / 1024 ≈ 0.49 rounds to 0. The prefix is copied as
        // given, leading space included.
        QTest::newRow("500 bytes rounds to 0KB") << " Selected: " << 1LL << 500LL << " Selected: 1 item, 0KB";
        // 512 bytes is exactly 0.5 KB and gives 0, while 1536 bytes (1.5 KB) gives 2, so ties
        // round to the even number.
        QTest::newRow("half KB ties to even") << "Total: " << 1LL << 512LL << "Total: 1 item, 0KB";
        QTest::newRow("1.5 KB ties to even") << "Total: " << 2LL << 1536LL << "Total: 2 items, 2KB";
        QTest::newRow("345KB") << "Total: " << 12LL << 345LL * 1024 << "Total: 12 items, 345KB";
        // 1048575 / 1024 ≈ 1023.999 rounds to 1024, yet the text stays in KB because the switch to
        // MB depends on the byte count reaching 1048576, not on the rounded figure.
        QTest::newRow("just under 1 MB") << "Total: " << 3LL << 1048575LL << "Total: 3 items, 1024KB";
        QTest::newRow("exactly 1 MB") << "Total: " << 3LL << 1048576LL << "Total: 3 items, 1.00MB";
        // 2621440 / 1048576 = 2.5, shown with two decimals as 2.50MB.
        QTest::newRow("2.50MB") << " Selected: " << 1LL << 2621440LL << " Selected: 1 item, 2.50MB";
        // 5 GiB is 5368709120 bytes, past the 32-bit range; MB is the largest unit, so this gives
        // 5120.00MB.
        QTest::newRow("beyond 32 bits")
            << "Total: " << 1LL << 5LL * 1024 * 1024 * 1024 << "Total: 1 item, 5120.00MB";
    }
    void itemText()
    {
        QFETCH(QString, prefix);
        QFETCH(qint64, count);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ItemText(prefix, count, bytes), expected);
    }

    void freeSpace_data()
    {
        QTest::addColumn<double>("free");
        QTest::addColumn<QString>("expected");
        // Zero, as from a failed query, still formats as KB. The KB texts end without a space,
        // while the MB and GB texts end with one.
        QTest::newRow("failed query") << 0.0 << " Disk free space: 0.00 KB";
        QTest::newRow("512 KB") << 524288.0 << " Disk free space: 512.00 KB";
        // 1048575 / 1024 ≈ 1023.999 prints as 1024.00 but stays in KB, just below the 2^20
        // threshold.
        QTest::newRow("last KB value") << 1048575.0 << " Disk free space: 1024.00 KB";
        QTest::newRow("first MB value") << 1048576.0 << " Disk free space: 1.00 MB ";
        QTest::newRow("last MB value") << 1073741823.0 << " Disk free space: 1024.00 MB ";
        // The GB form starts at 2^30 bytes, so 1073741824 gives 1.00 GB.
        QTest::newRow("exactly 1 GB") << 1073741824.0 << " Disk free space: 1.00 GB ";
        QTest::newRow("1.5 GB") << 1.5 * 1073741824.0 << " Disk free space: 1.50 GB ";
        // GB is the largest unit: 3 TiB is 3 × 1024 = 3072.00 GB.
        QTest::newRow("3 TB") << 3.0 * 1099511627776.0 << " Disk free space: 3072.00 GB ";
    }
    void freeSpace()
    {
        QFETCH(double, free);
        QFETCH(QString, expected);
        QCOMPARE(FreeSpaceText(free), expected);
    }

    void localeDecimalSeparatorWithoutGrouping()
    {
        // German uses a decimal comma and dot grouping. The expected texts show the comma but no
        // dots, as in 5120,00 and 12345.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // `SizeText` is the size part that `ItemText` appends, including its leading ", ".
        QCOMPARE(SizeText(2621440), QStringLiteral(", 2,50MB"));
        QCOMPARE(SizeText(5LL * 1024 * 1024 * 1024), QStringLiteral(", 5120,00MB"));
        QCOMPARE(FreeSpaceText(1.5 * 1073741824.0), QStringLiteral(" Disk free space: 1,50 GB "));
        QCOMPARE(ItemText(QStringLiteral("Total: "), 12345, 0), QStringLiteral("Total: 12345 items"));
    }

    void caption_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/usr"
                               << "usr"
                               << "" << QStringList() << "/usr";
        // With an empty path the caption falls back to the node name.
        QTest::newRow("virtual folder") << ""
                                        << "Computer"
                                        << "" << QStringList() << "Computer";
        QTest::newRow("include") << "/usr"
                                 << "usr"
                                 << "*.exe;*.dll" << QStringList() << "/usr (*.exe;*.dll)";
        // A filter of only blanks adds nothing, but the next row shows a non-blank filter kept
        // with its leading space.
        QTest::newRow("blank include ignored") << "/usr"
                                               << "usr"
                                               << "   " << QStringList() << "/usr";
        QTest::newRow("include kept untrimmed") << "/usr"
                                                << "usr"
                                                << " *.c" << QStringList() << "/usr ( *.c)";
        // Exclude masks are joined with "; " after "Excluded: ". When both parts are present, this
        // part follows the include part.
        QTest::newRow("excluded") << "/tmp"
                                  << "tmp"
                                  << "" << QStringList{"*.tmp", "*.bak"} << "/tmp (Excluded: *.tmp; *.bak)";
        QTest::newRow("both") << "/"
                              << "/"
                              << "*.txt" << QStringList{"a*", "b*"} << "/ (*.txt) (Excluded: a*; b*)";
    }
    void caption()
    {
        QFETCH(QString, path);
        QFETCH(QString, node);
        QFETCH(QString, filter);
        QFETCH(QStringList, masks);
        QFETCH(QString, expected);
        QCOMPARE(CaptionText(path, node, filter, masks), expected);
    }

    void listingTotal_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<qint64>("expected");
        // Files: a.txt 100, b.TXT 20, README 3, .hidden 4000, sub/ (with a 7-byte file), link -> a.txt
        QTest::newRow("no filter counts every file") << "" << 100LL + 20 + 3 + 4000 + 100;
        // "*.txt" also matches b.TXT, so matching ignores case: 100 + 20 = 120. sub/inner.txt adds
        // nothing because only the listed folder is summed, not its subfolders.
        QTest::newRow("case folded pattern") << "*.txt" << 120LL;
        QTest::newRow("star") << "*" << 100LL + 20 + 3 + 4000 + 100;
        // A semicolon separates patterns: a.txt 100 + b.TXT 20 + README 3 = 123.
        QTest::newRow("specs as the list takes them") << "*.txt;README" << 123LL;
        QTest::newRow("hidden file") << ".h*" << 4000LL;
        // "li*" matches link, linkdir and lindangling, yet only the 100 bytes of link's target
        // count; the folder link and the dangling link add nothing.
        QTest::newRow("link counts its target") << "li*" << 100LL;
    }
    void listingTotal()
    {
        QFETCH(QString, filter);
        QFETCH(qint64, expected);
        TempTree t;
        t.file(QStringLiteral("a.txt"), 100);
        t.file(QStringLiteral("b.TXT"), 20);
        t.file(QStringLiteral("README"), 3);
        t.file(QStringLiteral(".hidden"), 4000);
        t.file(QStringLiteral("sub/inner.txt"), 7);
        t.dir(QStringLiteral("empty.txt.d"));
        // On Unix `QFile::link(target, name)` makes a symbolic link.
        QVERIFY(QFile::link(t.path(QStringLiteral("a.txt")), t.path(QStringLiteral("link"))));
        QVERIFY(QFile::link(t.path(QStringLiteral("sub")), t.path(QStringLiteral("linkdir"))));
        // "gone" is never created, so this link dangles.
        QVERIFY(QFile::link(t.path(QStringLiteral("gone")), t.path(QStringLiteral("lindangling"))));
        QCOMPARE(ListingTotalBytes(t.root(), filter), expected);
    }

    void listingTotalEdges()
    {
        TempTree t;
        // An empty path and a missing folder both give 0 rather than an error.
        QCOMPARE(ListingTotalBytes(QString(), QString()), 0);
        QCOMPARE(ListingTotalBytes(t.path(QStringLiteral("missing")), QString()), 0);
        // Sparse files make sizes past 4 GiB without writing them.
        t.file(QStringLiteral("big1"), 3LL * 1024 * 1024 * 1024);
        t.file(QStringLiteral("big2"), 3LL * 1024 * 1024 * 1024);
        // A name that is not valid UTF-8 is still counted and matched.
        const QByteArray odd = QFile::encodeName(t.root()) + "/odd\xff.txt";
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "12345", 5), 5);
        ::close(fd);
        // 3 GiB + 3 GiB + the 5 bytes of the odd name = 6 GiB + 5, past the 32-bit range.
        QCOMPARE(ListingTotalBytes(t.root(), QString()), 6LL * 1024 * 1024 * 1024 + 5);
        QCOMPARE(ListingTotalBytes(t.root(), QStringLiteral("odd*.txt")), 5);
        ::unlink(odd.constData());
    }

    void unreadableFolderIsEmpty()
    {
        // Root ignores permission bits, so the locked folder would stay readable and the empty
        // case could not be reached.
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        TempTree t;
        t.file(QStringLiteral("locked/x"), 10);
        // Mode 0 takes away read and search access, so the 10-byte file is not seen and the total
        // is 0.
        QVERIFY(TempTree::chmod(t.path(QStringLiteral("locked")), 0));
        QCOMPARE(ListingTotalBytes(t.path(QStringLiteral("locked")), QString()), 0);
        TempTree::chmod(t.path(QStringLiteral("locked")), 0700);
    }

    void diskFreeSpace()
    {
        // An empty path gives an empty text, not a line with a zero figure.
        QCOMPARE(DiskFreeSpaceText(QString()), QString());
        // On a real folder the figure varies, so only the fixed prefix is checked.
        QVERIFY(DiskFreeSpaceText(QDir::homePath()).startsWith(QLatin1String(" Disk free space: ")));
    }
};

// Builds a main without a QApplication, since these helpers need no GUI objects.
QTEST_APPLESS_MAIN(TestStatusText)
#include "test_statustext.moc"
