// The listing rules of an explorer window on real folders: include specs, hide folders,
// exclude masks, the sort orders, and what a typed folder path stands for.
#include "core/fs/folderlister.h"
#include "core/fs/folderwatcher.h"
#include "core/fs/pathcodec.h"
#include "explorer/engine/filelistmodel.h"
#include "explorer/engine/filetypes.h"
#include "explorer/engine/listfilter.h"
#include "explorer/engine/listsort.h"
#include "explorer/engine/pathinput.h"
#include "explorer/engine/statustext.h"
#include "tempfixture.h"

#include <QCollator>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QtTest>
#include <fcntl.h>
#include <numeric>
#include <thread>
#include <unistd.h>

using core::FileEntry;
using explorer::ListFilter;

namespace {

// Builds the names in the order given by a list of indexes into entries, so a sort result can be
// compared with a written list; for entries {a, b} and order {1, 0} it gives ["b", "a"]. Each
// index must be in range.
QStringList names(const std::vector<FileEntry> &entries, const std::vector<int> &order)
{
    QStringList out;
    for (int i : order)
        out << entries[size_t(i)].name;
    return out;
}

// Lists the folder on disk, keeps the names the filter accepts and sorts them, so the result does
// not depend on the order the listing returned.
QStringList filtered(const QString &folder, const ListFilter &filter)
{
    QStringList out;
    for (const FileEntry &e : core::listFolder(folder).entries)
        if (filter.accepts(e))
            out << e.name;
    // QStringList::sort compares UTF-16 units with case, which is why the expected lists put
    // ".hidden.txt" first and "apple.TXT" after "a.txt".
    out.sort();
    return out;
}

// For checks where the order inside a group is left open.
QSet<QString> asSet(const QStringList &l)
{
    return QSet<QString>(l.begin(), l.end());
}

// An entry made in memory with no file behind it; the fields not set keep their defaults.
FileEntry entry(const char *name, bool isDir = false, qint64 size = 0, qint64 mtime = 0)
{
    FileEntry e;
    e.name = QString::fromUtf8(name);
    e.isDir = isDir;
    e.size = size;
    e.mtime = mtime;
    return e;
}

// The collator the plain orders compare with: digits by value ("file2" before "file10") and case
// ignored, so "README" and "readme" tie and need a later tie-break. The C locale is swapped for US
// English first, so the "C" row of keysOrderAsTheCollator is held to an English collator.
QCollator listCollator(QLocale locale)
{
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator c(locale);
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

// The orders written the plain way: stable sorts comparing with the collator pair by pair.
std::vector<int> plainOrder(const std::vector<FileEntry> &entries, int mode)
{
    // Built from the default locale, so sortOrder without a locale must agree with it.
    const QCollator col = listCollator(QLocale());
    // Starts from 0, 1, 2, … so that the stable sorts below keep input order for entries they
    // cannot tell apart.
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    auto name = [&](int a, int b) { return col.compare(entries[size_t(a)].name, entries[size_t(b)].name); };
    // Mode 0 sorts twice: by name first, then stably by extension key, so the extension decides,
    // names break its ties, and names the collator ties (case only) keep their input order. No
    // folder grouping here.
    if (mode == 0) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return name(a, b) < 0; });
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return explorer::compareByExtension(entries[size_t(a)], entries[size_t(b)]) < 0;
        });
        return order;
    }
    // All other modes put folders first in both directions: the isDir test returns before the
    // direction flip at the end of the lambda.
    auto &types = explorer::FileTypes::instance();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const FileEntry &x = entries[size_t(a)], &y = entries[size_t(b)];
        if (x.isDir != y.isDir)
            return x.isDir;
        int c = 0;
        // Only the magnitude picks the column; for ±1 none of the cases applies, c stays 0 and the
        // name decides.
        switch (mode < 0 ? -mode : mode) {
        case 2:
            // Plain three-way comparison, avoiding the overflow a subtraction of two qint64 sizes
            // could give.
            c = x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
            break;
        case 3:
            // The type column compares the FileTypes description text with the same collator, not
            // the type index.
            c = col.compare(types.description(types.indexForName(x.name, x.isDir)),
                            types.description(types.indexForName(y.name, y.isDir)));
            break;
        case 4:
            c = x.mtime < y.mtime ? -1 : (x.mtime > y.mtime ? 1 : 0);
            break;
        }
        // A tie on the column falls back to the collator's name order, e.g. equal sizes 5 for
        // file2 and file10 give file2 first.
        if (c == 0)
            c = name(a, b);
        // Names that still tie (case only) are ordered by UTF-16 units: "README" < "Readme" <
        // "readme", as 'E' (0x45) < 'e' (0x65) and 'R' (0x52) < 'r' (0x72).
        if (c == 0)
            c = x.name.compare(y.name);
        // A negative mode turns round the column, the name and the unit tie-break together, but
        // not the folder grouping.
        return mode < 0 ? c > 0 : c < 0;
    });
    return order;
}

// Counts only emissions after the spy is made here; returns false after 10 s without one.
bool waitFor(QObject *sender, const char *signal)
{
    QSignalSpy spy(sender, signal);
    return spy.wait(10000);
}

// The model's rows in the order it shows them.
QStringList modelNames(const explorer::FileListModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.entry(r).name;
    return out;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows that the slot
// of the same name reads with QFETCH. Every test that touches disk builds its own TempTree.
class TestListFilter : public QObject
{
    Q_OBJECT
private slots:
    void keeps_data()
    {
        // One row per filter setting: include specs, exclude text, whether to hide folders, and
        // the names expected to remain.
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("hideFolders");
        QTest::addColumn<QStringList>("expected");
        // The folder holds a.txt, b.doc, apple.TXT, .hidden.txt and the folder sub.
        const QStringList all{".hidden.txt", "a.txt", "apple.TXT", "b.doc", "sub"};
        // No include and no exclude keep everything, .hidden.txt too, since dot files are not
        // hidden by this constructor call.
        QTest::newRow("no filter") << ""
                                   << "" << false << all;
        QTest::newRow("star") << "*"
                              << "" << false << all;
        QTest::newRow("star dot star") << "*.*"
                                       << "" << false << all;
        // Include specs pick files only: the folder sub stays though it does not match *.txt. The
        // match ignores case, so apple.TXT stays.
        QTest::newRow("include txt keeps folders")
            << "*.txt"
            << "" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT", "sub"};
        QTest::newRow("include txt, hide folders")
            << "*.txt"
            << "" << true << QStringList{".hidden.txt", "a.txt", "apple.TXT"};
        // The second spec is " *.doc" with its blank, and no name starts with a blank, so b.doc
        // goes.
        QTest::newRow("blank after semicolon belongs to the pattern")
            << "*.txt; *.doc"
            << "" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT", "sub"};
        QTest::newRow("two specs") << "*.txt;*.doc"
                                   << "" << false << all;
        // "?" is exactly one character, so apple.TXT and .hidden.txt fail while a.txt and b.doc
        // pass.
        QTest::newRow("question mark") << "?.*"
                                       << "" << false << QStringList{"a.txt", "b.doc", "sub"};
        QTest::newRow("specs matching nothing leave the folders") << "*.xyz"
                                                                  << "" << false << QStringList{"sub"};
        // Only empty specs: no file passes, unlike an empty include text, which keeps all.
        QTest::newRow("only semicolons") << ";;"
                                         << "" << false << QStringList{"sub"};
        // Exclude masks, unlike include specs, also remove folders, as the next row shows.
        QTest::newRow("exclude txt") << ""
                                     << "*.txt" << false << QStringList{"b.doc", "sub"};
        QTest::newRow("exclude hides folders too")
            << ""
            << "s*" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT", "b.doc"};
        // "A*" removes a.txt and apple.TXT: masks ignore case.
        QTest::newRow("exclude ignores case") << ""
                                              << "A*" << false << QStringList{".hidden.txt", "b.doc", "sub"};
        // Each piece is trimmed of blanks and tabs, so " *.doc " and "sub\t" match.
        QTest::newRow("exclude pieces trimmed")
            << ""
            << " *.doc ; sub\t" << false << QStringList{".hidden.txt", "a.txt", "apple.TXT"};
        // Contrast with the ";;" include row: empty masks remove nothing.
        QTest::newRow("empty mask matches nothing") << ""
                                                    << ";;" << false << all;
        // Both specs keep the .txt files and b.doc, the mask b* then removes b.doc, and hiding
        // folders removes sub.
        QTest::newRow("all three") << "*.txt;*.doc"
                                   << "b*" << true << QStringList{".hidden.txt", "a.txt", "apple.TXT"};
    }
    // The exclude text goes through splitExcludeMasks exactly as the explorer splits it, so these
    // rows test the splitting too.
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

    // Hidden (dot) items left out, files and folders alike, before the other rules; the
    // listing's byte total leaves the same files out.
    void hiddenItems_data()
    {
        // The byte total of the listing is checked next to the list, as it must leave out the same
        // files.
        QTest::addColumn<bool>("hideDotFiles");
        QTest::addColumn<QString>("include");
        QTest::addColumn<bool>("hideFolders");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("total");
        // The folder holds a.txt (1 byte), .hidden.txt (2), .profile (4) and the folders sub, .git.
        QTest::newRow("shown") << false << "" << false
                               << QStringList{".git", ".hidden.txt", ".profile", "a.txt", "sub"} << qint64(7);
        // Hiding dot items removes .git and .profile too, leaving 1 byte from a.txt.
        QTest::newRow("hidden") << true << "" << false << QStringList{"a.txt", "sub"} << qint64(1);
        // .hidden.txt matches *.txt but is still removed, since the dot rule comes before the
        // include specs.
        QTest::newRow("hidden, include txt")
            << true << "*.txt" << false << QStringList{"a.txt", "sub"} << qint64(1);
        QTest::newRow("hidden, folders too") << true << "" << true << QStringList{"a.txt"} << qint64(1);
    }
    void hiddenItems()
    {
        QFETCH(bool, hideDotFiles);
        QFETCH(QString, include);
        QFETCH(bool, hideFolders);
        QFETCH(QStringList, expected);
        QFETCH(qint64, total);
        TempTree t;
        t.file(QStringLiteral("a.txt"), 1);
        t.file(QStringLiteral(".hidden.txt"), 2);
        t.file(QStringLiteral(".profile"), 4);
        t.dir(QStringLiteral("sub"));
        t.dir(QStringLiteral(".git"));
        // Four-argument form: include, masks (none), hideFolders, hideDotFiles.
        const ListFilter filter(include, {}, hideFolders, hideDotFiles);
        // The filter counts as trivial just when it can remove nothing; the "shown" row, with all
        // three off, is the only trivial one.
        QCOMPARE(filter.isTrivial(), !hideDotFiles && include.isEmpty() && !hideFolders);
        QCOMPARE(filtered(t.root(), filter), expected);
        // The total takes the raw include text, not the ListFilter, so this checks that both paths
        // read the specs alike.
        QCOMPARE(explorer::ListingTotalBytes(t.root(), include, nullptr, hideDotFiles), total);
    }

    // The include specs decide the list and the listing's byte total alike. Sizes are powers
    // of two, so the total names the files it counted.
    void includeListAndTotalAgree_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QStringList>("expected");
        // Listed in UTF-16 order, as filtered() sorts: 'Ä' (U+00C4) comes after every ASCII
        // letter.
        const QStringList txt{"a.TXT", "file1.txt", "file[1].txt", "notes.txt.txt", "Ärger.txt"};
        QTest::newRow("extension, any case, also after another") << "*.txt" << txt;
        // A name without a dot still matches "*.*"; folder.txt never appears because every row
        // hides folders.
        QTest::newRow("star dot star takes names without a dot")
            << "*.*" << QStringList{"README",        "a.TXT", "file1.txt", "file[1].txt",
                                    "notes.txt.txt", "x.doc", "Ärger.txt"};
        QTest::newRow("brackets stand for themselves") << "file[1].txt" << QStringList{"file[1].txt"};
        // "[0-9]" is read literally, so no name on disk has it.
        QTest::newRow("bracket class is no class") << "file[0-9].txt" << QStringList{};
        QTest::newRow("question mark is one character") << "file?.txt" << QStringList{"file1.txt"};
        // README matches: case is ignored and "readme.*" also takes a name with no extension.
        QTest::newRow("optional extension") << "readme.*" << QStringList{"README"};
        QTest::newRow("case folded beyond ASCII") << "ä*" << QStringList{"Ärger.txt"};
        // A spec with no wildcards matches the whole name only, ignoring case.
        QTest::newRow("two specs") << "*.doc;readme" << QStringList{"README", "x.doc"};
        // The blank makes the second spec " readme", which matches nothing.
        QTest::newRow("blank belongs to the pattern") << "*.doc; readme" << QStringList{"x.doc"};
        // Only notes.txt.txt holds "t.t": in "a.TXT" the letter before the dot is 'a'.
        QTest::newRow("star in the middle") << "*t.t*" << QStringList{"notes.txt.txt"};
    }
    void includeListAndTotalAgree()
    {
        QFETCH(QString, include);
        QFETCH(QStringList, expected);
        TempTree t;
        const QStringList all{"README",        "a.TXT", "file1.txt", "file[1].txt",
                              "notes.txt.txt", "x.doc", "Ärger.txt"};
        QHash<QString, qint64> sizes;
        for (int i = 0; i < all.size(); ++i) {
            // File i gets 2^i bytes: README 1, a.TXT 2, file1.txt 4, … Ärger.txt 64, so any sum
            // stands for one set; "two specs" gives 1 + 32 = 33.
            sizes[all[i]] = qint64(1) << i;
            t.file(all[i], sizes[all[i]]);
        }
        // Matches *.txt by name; the total must skip it as the list does.
        t.dir(QStringLiteral("folder.txt"));
        const ListFilter filter(include, {}, true);
        const QStringList listed = filtered(t.root(), filter);
        QCOMPARE(listed, expected);
        qint64 listedBytes = 0;
        for (const QString &n : listed)
            listedBytes += sizes.value(n);
        // The two-argument total must count exactly the bytes of the files listed above.
        QCOMPARE(explorer::ListingTotalBytes(t.root(), include), listedBytes);
    }

    void excludeMasks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("masks");
        // Splitting gives the masks in order, keeping empty pieces, with each piece trimmed.
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank after semicolon") << "*.tmp; *.bak" << QStringList{"*.tmp", "*.bak"};
        // An empty piece is kept as an empty mask, which the ";;" row of keeps shows matches
        // nothing.
        QTest::newRow("empty piece kept") << "*.tmp;;*.bak" << QStringList{"*.tmp", "", "*.bak"};
        QTest::newRow("leading semicolon") << ";*.bak" << QStringList{"", "*.bak"};
        // A trailing separator adds no piece, while a leading one does.
        QTest::newRow("trailing semicolon adds nothing") << "*.tmp;" << QStringList{"*.tmp"};
        QTest::newRow("control characters trimmed") << "\t*.a\r\n" << QStringList{"*.a"};
        // Blanks alone trim to one empty mask, not to no mask.
        QTest::newRow("blank only") << "   " << QStringList{""};
    }
    void excludeMasks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, masks);
        QCOMPARE(ListFilter::splitExcludeMasks(text), masks);
    }

    // A listing decides on a name's raw bytes and its folder record's type before any stat:
    // for a known type that must be accepts()' own answer; for a link or an unknown type it
    // may leave out only what accepts() refuses as a file and as a folder alike.
    void nameDecisionAgreesWithAccepts()
    {
        // Raw name bytes as a folder record gives them, including one that is not UTF-8 and one
        // that ignores case only under Unicode folding.
        const QList<QByteArray> names{"a.txt",
                                      "A.TXT",
                                      ".hidden.txt",
                                      ".txt",
                                      "txt",
                                      "x",
                                      "readme",
                                      "README.md",
                                      "notes.txt.bak",
                                      "a7.txt7.txt",
                                      "file[1].txt",
                                      "file1.txt",
                                      "a*b",
                                      "a?b",
                                      "k.txt",
                                      "\xC3\xA4rger.txt", // UTF-8 "ärger.txt"
                                      "\xE9t\xE9.txt",    // Latin-1, not UTF-8
                                      "x.\xE2\x84\xAA",   // the Kelvin sign, which folds to k
                                      ".\xC3\xA4"};
        // The include specs cover empty, case, several specs, one character, literal brackets,
        // non-ASCII, empty-only and wildcards on both sides.
        const QStringList includes{"",      "*.txt",       "*.TXT;readme.*",
                                   "?.txt", "file[1].txt", QString::fromUtf8("Ä*"),
                                   "*.k",   ";;",          "*t.t*"};
        // The masks cover trimming, case, dot names, one character, an empty piece and non-ASCII.
        const QStringList excludes{"",  "a*; *7.txt", "*.TXT", ".*",
                                   "?", "*.?XT",      ";x",    QString::fromUtf8("*.ä")};
        for (const QString &include : includes)
            for (const QString &exclude : excludes)
                for (int flags = 0; flags < 4; ++flags) {
                    const ListFilter filter(include, ListFilter::splitExcludeMasks(exclude), flags & 1,
                                            flags & 2);
                    for (const QByteArray &n : names) {
                        FileEntry file;
                        // The two entries share the name decoded from the same bytes and differ
                        // only in isDir.
                        file.name = core::decodePath(n);
                        FileEntry folder = file;
                        folder.isDir = true;
                        // Names the failing name, include, exclude and flags in the message.
                        const QByteArray what = n + " | " + include.toUtf8() + " | " + exclude.toUtf8() +
                                                " | " + QByteArray::number(flags);
                        // A record whose type is known must get exactly accepts()' answer for that
                        // type.
                        QVERIFY2(filter.mayAccept(n.constData(), n.size(), core::EntryType::File) ==
                                     filter.accepts(file),
                                 what);
                        QVERIFY2(filter.mayAccept(n.constData(), n.size(), core::EntryType::Folder) ==
                                     filter.accepts(folder),
                                 what);
                        // With the type unknown the answer must be true whenever either a file or
                        // a folder of that name would pass.
                        QVERIFY2(filter.mayAccept(n.constData(), n.size(), core::EntryType::Unknown) ==
                                     (filter.accepts(file) || filter.accepts(folder)),
                                 what);
                    }
                }
    }

    void prefilteredListingKeepsTheSameItems()
    {
        // Links to folders, files and nothing, and a name that is not UTF-8: only a stat says
        // what a link is, and the listing must still keep exactly what accepts() keeps.
        TempTree t;
        // Each file gets 3 bytes; names cover case, a dot name and a name ending in 7.txt.
        for (const char *n : {"a.txt", "B.TXT", "c.doc", ".hidden.txt", "note7.txt"})
            t.file(QLatin1String(n), 3);
        t.dir(QStringLiteral("sub"));
        t.dir(QStringLiteral("dir.txt"));
        const QByteArray root = QFile::encodeName(t.root());
        // Three links: one to a folder, one to a file under a .doc name, and one to nothing with a
        // .txt name, so the name and the target disagree.
        QVERIFY(::symlink("sub", (root + "/tosub").constData()) == 0);
        QVERIFY(::symlink("a.txt", (root + "/tofile.doc").constData()) == 0);
        QVERIFY(::symlink("nowhere", (root + "/dangling.txt").constData()) == 0);
        // Made through open() with raw bytes, as a QString path cannot carry a name that is not
        // UTF-8.
        const int fd = ::open((root + "/\xE9t\xE9.TXT").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Each include, exclude and flag setting is listed twice, once plainly and once with the
        // name check running inside the listing.
        for (const char *include : {"", "*.txt", "*.doc", "t*", ";"})
            for (const char *exclude : {"", "a*; *7.txt", "to*", "*.TXT"})
                for (int flags = 0; flags < 4; ++flags) {
                    const ListFilter filter(QLatin1String(include),
                                            ListFilter::splitExcludeMasks(QLatin1String(exclude)), flags & 1,
                                            flags & 2);
                    // Applies accepts() to both listings, so only an item the early check dropped
                    // wrongly, or one given other fields, makes them differ.
                    auto kept = [&](const core::ListingResult &r) {
                        QStringList out;
                        for (const FileEntry &e : r.entries)
                            if (filter.accepts(e))
                                out << e.name;
                        out.sort();
                        return out;
                    };
                    const QStringList plain = kept(core::listFolder(t.root()));
                    // The callback gets each record's raw name, its length and the type the folder
                    // record gives, and returns whether to keep it.
                    const QStringList early = kept(core::listFolder(
                        t.root(), nullptr, {}, [&](const char *name, qsizetype length, core::EntryType type) {
                            return filter.mayAccept(name, length, type);
                        }));
                    QCOMPARE(early, plain);
                }
    }

    void extensionOrder()
    {
        // Upper-cased a-z only, compared byte by byte, a prefix first, no folder grouping.
        std::vector<FileEntry> e{entry("a.TXT"),  entry("c.doc"), entry("b.txt"),   entry("x", true),
                                 entry("readme"), entry("z.tx"),  entry("q.Zip"),   entry("m.é"),
                                 entry("n.a"),    entry("p.😀"),   entry("r.\uFFFD")};
        // Mode 0 sorts by extension key.
        const QStringList sorted = names(e, explorer::sortOrder(e, 0));
        // Names with no extension have an empty key and come first; the folder x is not moved
        // ahead of the files.
        QCOMPARE(asSet(sorted.mid(0, 2)), (QSet<QString>{"x", "readme"}));
        // Keys ".A", ".DOC", ".TX": ".TX" comes before ".TXT" as a prefix of it.
        QCOMPARE(sorted.mid(2, 3), (QStringList{"n.a", "c.doc", "z.tx"}));
        // ".TXT" ties for a.TXT and b.txt once upper-cased.
        QCOMPARE(asSet(sorted.mid(5, 2)), (QSet<QString>{"a.TXT", "b.txt"}));
        // Bytes of UTF-8, not UTF-16 units: U+FFFD (EF BF BD) before U+1F600 (F0 9F 98 80).
        QCOMPARE(sorted.mid(7), (QStringList{"q.Zip", "m.é", "r.\uFFFD", "p.😀"}));
        // The result is −1, 0 or 1, and the names play no part: equal keys give 0.
        QCOMPARE(explorer::compareByExtension(entry("a.TXT"), entry("b.txt")), 0);
        QCOMPARE(explorer::compareByExtension(entry("a.doc"), entry("b.txt")), -1);
        // ".TXT" against ".TX": the longer key comes second.
        QCOMPARE(explorer::compareByExtension(entry("a.txt"), entry("b.tx")), 1);
        // The key is taken from the last dot only, upper-cased.
        QCOMPARE(explorer::extensionKey(QStringLiteral("archive.tar.gz")), QStringLiteral(".GZ"));
        // The incremental comparison agrees with the full sort.
        QVERIFY(explorer::entryLess(entry("x"), entry("a.doc"), 0));
        // Equal keys are not "less" either way, so an insertion by upper_bound keeps the order
        // items came in.
        QVERIFY(!explorer::entryLess(entry("a.txt"), entry("b.TXT"), 0));
    }

    void columnOrders_data()
    {
        // Mode is the column (1 name, 2 size, 4 date) and its sign the direction.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        // Folders first in both directions; names natural (file2 before file10).
        QTest::newRow("name") << 1 << QStringList{"Dir2", "dir10", "a.txt", "B.doc", "file2", "file10"};
        QTest::newRow("name descending")
            << -1 << QStringList{"dir10", "Dir2", "file10", "file2", "B.doc", "a.txt"};
        // Folders (size 0) first, then file2 and file10 (both 5) by name, B.doc (100), a.txt
        // (300).
        QTest::newRow("size, ties by name")
            << 2 << QStringList{"Dir2", "dir10", "file2", "file10", "B.doc", "a.txt"};
        // Descending still lists folders first, with their own name order turned round.
        QTest::newRow("size descending")
            << -2 << QStringList{"dir10", "Dir2", "a.txt", "B.doc", "file10", "file2"};
        // Dates ascending: dir10 10, Dir2 50, then B.doc 100, a.txt 200, file10 500, file2 600.
        QTest::newRow("date") << 4 << QStringList{"dir10", "Dir2", "B.doc", "a.txt", "file10", "file2"};
        QTest::newRow("date descending")
            << -4 << QStringList{"Dir2", "dir10", "file2", "file10", "a.txt", "B.doc"};
    }
    void columnOrders()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        // Each entry has its own size and date apart from the two size ties, so the rows test the
        // name fall-back only there.
        std::vector<FileEntry> e{entry("file10", false, 5, 500),  entry("a.txt", false, 300, 200),
                                 entry("Dir2", true, 0, 50),      entry("file2", false, 5, 600),
                                 entry("B.doc", false, 100, 100), entry("dir10", true, 0, 10)};
        QCOMPARE(names(e, explorer::sortOrder(e, mode)), expected);
        // Placing one item at a time gives the same order as the full sort.
        std::vector<FileEntry> placed;
        for (const FileEntry &x : e) {
            // upper_bound puts x after every item it is not less than, so equal items keep their
            // arrival order.
            auto at = std::upper_bound(
                placed.begin(), placed.end(), x,
                [mode](const FileEntry &a, const FileEntry &b) { return explorer::entryLess(a, b, mode); });
            placed.insert(at, x);
        }
        QStringList inc;
        for (const FileEntry &x : placed)
            inc << x.name;
        // The one-at-a-time result must be the full sort's order.
        QCOMPARE(inc, expected);
    }

    void tieOrders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        // Names the locale ties (case only) fall back to their UTF-16 units, turned round
        // with the direction.
        const QStringList cases{"readme", "README", "Readme"};
        // The collator ties all three, and UTF-16 units then give README, Readme, readme.
        QTest::newRow("case ties") << 1 << cases << QStringList{"README", "Readme", "readme"};
        QTest::newRow("case ties descending") << -1 << cases << QStringList{"readme", "Readme", "README"};
        // By extension there is no such fall-back: equal keys keep the order they had.
        QTest::newRow("extension keeps ties in place") << 0 << QStringList{"b.TXT", "B.txt", "a", "A.txt"}
                                                       << QStringList{"a", "A.txt", "b.TXT", "B.txt"};
        QTest::newRow("extension keeps ties in place, other way")
            << 0 << QStringList{"B.txt", "b.TXT", "A.txt", "a"}
            << QStringList{"a", "A.txt", "B.txt", "b.TXT"};
        // Keys that agree far beyond their first bytes, and keys that are each other's start.
        QTest::newRow("long shared beginnings")
            << 1
            << QStringList{"holiday pictures 2023 10", "holiday pictures 2023 9", "holiday", "h",
                           "holiday pictures"}
            << QStringList{"h", "holiday", "holiday pictures", "holiday pictures 2023 9",
                           "holiday pictures 2023 10"};
        // Digit runs compare by value: 00001, 000009 and 000010 are 1, 9 and 10, whatever their
        // length or case.
        QTest::newRow("numbers past the first bytes")
            << 1 << QStringList{"IMG_20230101_000010", "IMG_20230101_000009", "img_20230101_00001"}
            << QStringList{"img_20230101_00001", "IMG_20230101_000009", "IMG_20230101_000010"};
    }
    void tieOrders()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        std::vector<FileEntry> e;
        for (const QString &n : given)
            e.push_back(entry(n.toUtf8().constData()));
        QCOMPARE(names(e, explorer::sortOrder(e, mode)), expected);
    }

    void ordersMatchPlainComparisons()
    {
        // Many names sharing stems, cases, numbers, extensions, sizes and dates, so that
        // every order meets ties at each of its steps; times before 1970 included.
        const char *stems[] = {"report", "Report", "photo", "IMG_",   "Data",
                               "data",   "ä",      "zeta",  "Éclair", "x"};
        const char *exts[] = {"", ".txt", ".TXT", ".tar.gz", ".jpg", ".Jpg", ".c", ".", ".é"};
        // A fixed seed, so the same 1500 names come back on each run.
        QRandomGenerator rng(7);
        std::vector<FileEntry> e;
        QSet<QString> seen;
        // Duplicates are skipped, so every name is unique and the unit tie-break always decides.
        while (e.size() < 1500) {
            QString n = QString::fromUtf8(stems[rng.bounded(10)]);
            if (rng.bounded(3) > 0)
                n += QString::number(rng.bounded(rng.bounded(2) ? 20 : 100000));
            if (rng.bounded(4) == 0)
                n += QStringLiteral("_0") + QString::number(rng.bounded(10));
            n += QString::fromUtf8(exts[rng.bounded(9)]);
            if (seen.contains(n))
                continue;
            seen.insert(n);
            // Sizes and times that differ in every byte now and then (the orders sort them a
            // byte at a time), beside many that tie.
            const bool wide = rng.bounded(8) == 0;
            // The right shift by 2 keeps the wide size non-negative; narrow sizes are 0, 1000, …
            // 4000 and often tie.
            const qint64 size = wide ? qint64(rng.generate64() >> 2) : rng.bounded(5) * 1000;
            // Wide times take any 64-bit value, negatives included; narrow ones are −3 to 3 times
            // 86400000, so some are below zero.
            const qint64 mtime = wide ? qint64(rng.generate64()) : (qint64(rng.bounded(7)) - 3) * 86400000;
            // About one name in ten is a folder.
            e.push_back(entry(n.toUtf8().constData(), rng.bounded(10) == 0, size, mtime));
        }
        // Every column and direction, and the extension order, must equal the plain stable sorts
        // exactly, ties included.
        for (int mode : {1, -1, 2, -2, 3, -3, 4, -4, 0})
            QVERIFY2(explorer::sortOrder(e, mode) == plainOrder(e, mode), qPrintable(QString::number(mode)));
        {
            // The names' ranks, once worked out, follow the rows through later orders,
            // filters and removals; a new name drops them until the next sort.
            explorer::NameKeys kept;
            // Keys are computed once for the rows; sortOrder with them must match sortOrder
            // without.
            kept.assign(e);
            std::vector<FileEntry> rows = e;
            const std::vector<int> byDate = explorer::sortOrder(rows, kept, 4);
            QVERIFY(kept.hasRanks());
            std::vector<int> some;
            // Keeps the rows whose index is not a multiple of 3, in date order, as a filter would.
            for (int i : byDate)
                if (i % 3 != 0)
                    some.push_back(i);
            std::vector<FileEntry> picked;
            for (int i : some)
                picked.push_back(rows[size_t(i)]);
            // select() reorders and narrows the keys to the picked rows, as picked itself is
            // built.
            kept.select(some);
            QVERIFY(kept.hasRanks());
            // Removes keys 10 to 19, matching the erase of picked just after.
            kept.erase(10, 20);
            picked.erase(picked.begin() + 10, picked.begin() + 20);
            QVERIFY(kept.hasRanks());
            for (int mode : {1, -1, 2, -3, 0})
                QVERIFY2(explorer::sortOrder(picked, kept, mode) == plainOrder(picked, mode),
                         qPrintable(QString::number(mode)));
            // A new row at position 5 and its key at the same place; a new name must clear the
            // ranks yet still sort correctly.
            picked.insert(picked.begin() + 5, entry("report7.txt", false, 12, 34));
            kept.insert(5, picked[5].name);
            QVERIFY(!kept.hasRanks());
            QVERIFY(explorer::sortOrder(picked, kept, -2) == plainOrder(picked, -2));
        }
        // A listing orders its rows by name before their types are known and puts the
        // folders first afterwards, dropping what its filter refuses.
        explorer::NameKeys keys;
        keys.assign(e);
        // Stands in for a listing filter: names containing '1' are refused.
        auto keep = [](const FileEntry &x) { return !x.name.contains(QLatin1Char('1')); };
        for (int mode : {-1, 1}) {
            // Worked out anew (keys without ranks) and from the ranks kept since.
            explorer::NameKeys fresh;
            // fresh is rebuilt each time, while keys is shared by both directions; both must give
            // the same name order.
            fresh.assign(e);
            QVERIFY(explorer::nameOrder(e, fresh, mode < 0) == explorer::nameOrder(e, keys, mode < 0));
            const std::vector<int> byName = explorer::nameOrder(e, keys, mode < 0);
            // Moving folders ahead while keeping name order in each group gives plainOrder, since
            // for ±1 that is folders first, then names.
            QVERIFY(explorer::foldersFirst(byName, e) == plainOrder(e, mode));
            std::vector<int> kept;
            for (int i : plainOrder(e, mode))
                if (keep(e[size_t(i)]))
                    kept.push_back(i);
            // With a filter the result is the plain order minus the refused rows.
            QVERIFY(explorer::foldersFirst(byName, e, keep) == kept);
        }
    }

    void keysOrderAsTheCollator_data()
    {
        // Locales that differ in how they sort accents, dotted and dotless i, scripts and the C
        // locale.
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("English") << "en_US";
        QTest::newRow("German") << "de_DE";
        QTest::newRow("Swedish") << "sv_SE";
        QTest::newRow("Turkish") << "tr_TR";
        QTest::newRow("Japanese") << "ja_JP";
    }
    void keysOrderAsTheCollator()
    {
        QFETCH(QString, locale);
        // Names covering numbers with leading zeros, case, accents, Turkish i forms, symbols, a
        // dot name, blanks, a non-Latin digit, Japanese scripts, a character outside the BMP, a
        // lone surrogate, a titlecase digraph, a ligature, ß against ss, and a 300-character name.
        const QStringList names{"file2",
                                "file10",
                                "File1",
                                "file01",
                                "a",
                                "A",
                                "ä",
                                "z",
                                "é",
                                "e",
                                "É",
                                "I",
                                "ı",
                                "i",
                                "İ",
                                "_x",
                                "~x",
                                ".hidden",
                                "x y",
                                "x-y",
                                "9",
                                "10",
                                "٣",
                                "日本語",
                                "カナ",
                                "かな",
                                "𝔸lpha",
                                QString(QChar(0xDC80)) + QStringLiteral("bad"),
                                "ǅ",
                                "ﬁle",
                                "Straße",
                                "strasse",
                                QString(300, QLatin1Char('w'))};
        std::vector<FileEntry> e;
        for (const QString &n : names)
            e.push_back(entry(n.toUtf8().constData()));
        // Index 27 is the lone surrogate: UTF-8 cannot carry it, so the name is set from the
        // QString itself.
        e[27].name = names[27]; // a lone surrogate does not survive UTF-8
        explorer::NameKeys keys;
        // The keys take the same locale as the collator below.
        keys.assign(e, QLocale(locale));
        const QCollator col = listCollator(QLocale(locale));
        // Every ordered pair, 33 × 33, including each name with itself.
        for (size_t a = 0; a < e.size(); ++a)
            for (size_t b = 0; b < e.size(); ++b) {
                const int want = col.compare(e[a].name, e[b].name);
                // keys.compare returns −1, 0 or 1, so the collator's result is reduced to its
                // sign.
                QVERIFY2(keys.compare(a, b) == (want < 0 ? -1 : (want > 0 ? 1 : 0)),
                         qPrintable(e[a].name + QLatin1String(" / ") + e[b].name));
            }
        // The locale reaches the keys: Swedish puts ä after z, German next to a.
        const bool swedish = locale == QLatin1String("sv_SE");
        // Index 6 is "ä" and 7 is "z".
        QCOMPARE(keys.compare(6, 7), swedish ? 1 : -1);
    }

    void keysFollowTheRows()
    {
        std::vector<FileEntry> e{entry("c"), entry("a"), entry("b"), entry("d")};
        explorer::NameKeys keys;
        keys.assign(e);
        // Keys follow the listed rows: positions 0, 1, 2 now hold a, b, c, and d is gone.
        keys.select({1, 2, 0}); // a, b, c; d dropped
        QCOMPARE(keys.size(), size_t(3));
        QCOMPARE(keys.compare(0, 1), -1);
        QCOMPARE(keys.compare(1, 2), -1);
        keys.insert(0, QStringLiteral("e"));
        // After the insert the keys are e, a, b, c; erase(1, 2) removes position 1 alone, leaving
        // e, b, c.
        keys.erase(1, 2); // e, b, c
        QCOMPARE(keys.compare(0, 1), 1);
        QCOMPARE(keys.compare(1, 2), -1);
        // A list that keeps changing does not grow without bound.
        for (int i = 0; i < 20000; ++i) {
            keys.insert(1, QStringLiteral("churn%1").arg(i));
            keys.erase(1, 2);
        }
        QCOMPARE(keys.size(), size_t(3));
        QVERIFY(keys.memoryBytes() < 64 * 1024);
        QCOMPARE(keys.compare(0, 1), 1);
        QCOMPARE(keys.compare(1, 2), -1);
    }

    void largeFolderListsEveryEntry()
    {
        // Big enough for the stat pass to be shared by two threads.
        TempTree t;
        // Sizes i % 7, so each file's size follows from its name.
        const int files = 3000;
        for (int i = 0; i < files; ++i)
            t.file(QStringLiteral("f%1").arg(i), i % 7);
        t.dir(QStringLiteral("sub"));
        // A link to a folder and a link to nothing.
        QVERIFY(::symlink("sub", QFile::encodeName(t.path(QStringLiteral("tosub"))).constData()) == 0);
        QVERIFY(::symlink("nowhere", QFile::encodeName(t.path(QStringLiteral("dangling"))).constData()) == 0);
        QStringList seenAlongside;
        // The callback gets entries in batches while listing; together they must equal the result,
        // in the same order.
        const core::ListingResult r =
            core::listFolder(t.root(), nullptr, [&](const std::vector<FileEntry> &entries) {
                for (const FileEntry &x : entries)
                    seenAlongside << x.name;
            });
        QCOMPARE(r.error, 0);
        // 3000 files plus sub, tosub and dangling.
        QCOMPARE(int(r.entries.size()), files + 3);
        QCOMPARE(seenAlongside.size(), files + 3);
        QStringList listedNames;
        for (const FileEntry &x : r.entries) {
            listedNames << x.name;
            if (x.name.startsWith(QLatin1Char('f'))) {
                // f12 must have 12 % 7 = 5 bytes: a stat result given to the wrong name would show
                // here.
                QCOMPARE(x.size, qint64(x.name.mid(1).toInt() % 7));
                QVERIFY(!x.isDir && !x.isLink && S_ISREG(x.mode));
            }
        }
        QCOMPARE(seenAlongside, listedNames);
        auto find = [&](const char *n) {
            return *std::find_if(r.entries.begin(), r.entries.end(),
                                 [n](const FileEntry &x) { return x.name == QLatin1String(n); });
        };
        QVERIFY(find("sub").isDir && !find("sub").isLink);
        // A link to a folder counts as a folder and still reports being a link.
        QVERIFY(find("tosub").isDir && find("tosub").isLink);
        QVERIFY(!find("dangling").isDir && find("dangling").isLink);
        // Cancelled before it starts: nothing.
        std::atomic_bool cancel{true};
        // With cancel already set the listing returns no entries.
        QVERIFY(core::listFolder(t.root(), &cancel).entries.empty());
    }

    void watchAddedOnAWorker()
    {
        // A listing adds its folder's watch on its worker thread: a change made then is
        // reported whether or not the watcher has heard the watch's number yet, and a watch
        // another folder replaced before it was added reports nothing.
        TempTree t;
        t.dir(QStringLiteral("a"));
        t.dir(QStringLiteral("b"));
        core::FolderWatcher w;
        // Polls often, so the waits below stay short.
        w.setInterval(10);
        QSignalSpy spy(&w, &core::FolderWatcher::changed);
        // watchLater returns a function to run on another thread; here it runs on one and finishes
        // before any change.
        std::function<void()> add = w.watchLater(t.path(QStringLiteral("a")));
        QVERIFY(add);
        std::thread(add).join();
        t.file(QStringLiteral("a/new"));
        // A file added after the watch is in place must be reported, and a second one too.
        QVERIFY(spy.wait(5000));
        spy.clear();
        t.file(QStringLiteral("a/second"));
        QVERIFY(spy.wait(5000));

        // Made for a, then the watcher moves to b before the function runs, so the watch it adds
        // must be dropped.
        std::function<void()> stale = w.watchLater(t.path(QStringLiteral("a")));
        w.watch(t.path(QStringLiteral("b")));
        std::thread(stale).join();
        QCoreApplication::processEvents(); // the stale watch's number comes back and is removed
        spy.clear();
        t.file(QStringLiteral("a/third"));
        // 300 ms without a signal: the change in a is not reported.
        QVERIFY(!spy.wait(300));
        t.file(QStringLiteral("b/first"));
        QVERIFY(spy.wait(5000));
        // An empty path gives an empty function.
        QVERIFY(!w.watchLater(QString()));
    }

    void listingReadInManyBatches()
    {
        // Enough records for several reads of the folder, the first ones stat'ed while the
        // later ones are read: every entry once, with its own size, type and link state.
        TempTree t;
        const QByteArray root = QFile::encodeName(t.root());
        const QByteArray pad(40, 'x'); // long names: fewer records per read
        const int files = 40000;
        for (int i = 0; i < files; ++i) {
            // Made through open() and ftruncate() so that 40000 files are quick to create.
            const QByteArray name = root + '/' + pad + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            // Size i % 5 ties each file's size to its name.
            QVERIFY(::ftruncate(fd, i % 5) == 0);
            ::close(fd);
        }
        for (int i = 0; i < 50; ++i)
            QVERIFY(::mkdir((root + "/dir" + QByteArray::number(i)).constData(), 0755) == 0);
        // A link to one of the folders.
        QVERIFY(::symlink("dir7", (root + "/link").constData()) == 0);
        QSet<QString> seenAlongside;
        const core::ListingResult r =
            core::listFolder(t.root(), nullptr, [&](const std::vector<FileEntry> &e) {
                for (const FileEntry &x : e)
                    seenAlongside.insert(x.name);
            });
        // 40000 files, 50 folders and the link.
        QCOMPARE(int(r.entries.size()), files + 51);
        QCOMPARE(seenAlongside.size(), files + 51);
        QSet<QString> names;
        for (const FileEntry &x : r.entries) {
            names.insert(x.name);
            if (x.name.startsWith(QLatin1String(pad))) {
                QVERIFY2(S_ISREG(x.mode) && !x.isDir && !x.isLink, qPrintable(x.name));
                // The number after the padding gives the size the file must have.
                QCOMPARE(x.size, qint64(x.name.mid(pad.size()).toInt() % 5));
            } else if (x.name == QLatin1String("link")) {
                QVERIFY(x.isDir && x.isLink);
            } else {
                QVERIFY2(x.isDir && !x.isLink && x.size == 0, qPrintable(x.name));
            }
        }
        QCOMPARE(names.size(), files + 51);
        QCOMPARE(names, seenAlongside);
    }

    void shownListKeepsItsKeys()
    {
        // New items get their keys as they come in; re-sorting uses the kept keys, so a key
        // out of step with its row would show up as a misplaced name.
        TempTree t;
        for (const char *n : {"file10", "b.txt", "File2", "zeta"})
            t.file(QLatin1String(n), 1);
        t.dir(QStringLiteral("Sub"));
        explorer::FileListModel m;
        // Watching is off, so changes on disk appear only through refresh().
        m.setWatching(false);
        m.setFolder(t.root());
        QVERIFY(waitFor(&m, SIGNAL(fillComplete())));
        // Name order: the folder Sub first, then b.txt, File2, file10 (digits by value), zeta.
        QCOMPARE(modelNames(m), (QStringList{"Sub", "b.txt", "File2", "file10", "zeta"}));
        // Four files of one byte each.
        QCOMPARE(m.regularFileBytes(), qint64(4));
        QVERIFY(QFile::remove(t.path(QStringLiteral("b.txt"))));
        for (const char *n : {"a3", "file1", "Zeta0", "c.txt"})
            t.file(QLatin1String(n), 1);
        t.dir(QStringLiteral("aDir"));
        // After the refresh a file has gone and new items have come; the new rows must land in
        // name order with keys of their own.
        m.refresh();
        QVERIFY(waitFor(&m, SIGNAL(fillComplete())));
        const QStringList byName{"aDir", "Sub", "a3", "c.txt", "file1", "File2", "file10", "zeta", "Zeta0"};
        QCOMPARE(modelNames(m), byName);
        // Seven files of one byte: b.txt removed, four added.
        QCOMPARE(m.regularFileBytes(), qint64(7)); // the total follows the merged rows
        // Descending keeps folders first; Zeta0 precedes zeta, as the longer name is greater.
        m.setSortMode(-1);
        QVERIFY(waitFor(&m, SIGNAL(sortComplete())));
        QCOMPARE(modelNames(m),
                 (QStringList{"Sub", "aDir", "Zeta0", "zeta", "file10", "File2", "file1", "c.txt", "a3"}));
        // By extension, names without one come first with folders among them, then c.txt.
        m.setSortMode(0);
        QVERIFY(waitFor(&m, SIGNAL(sortComplete())));
        QCOMPARE(modelNames(m),
                 (QStringList{"a3", "aDir", "file1", "File2", "file10", "Sub", "zeta", "Zeta0", "c.txt"}));
        // Back to names: the kept keys must give the first order again.
        m.setSortMode(1);
        QVERIFY(waitFor(&m, SIGNAL(sortComplete())));
        QCOMPARE(modelNames(m), byName);
    }

    void largeListingInEveryOrder()
    {
        // Enough entries for the names to be keyed and ordered beside the stat pass, folders
        // among the files by name, and a filter: the rows shown must be what the plain sort
        // of the filtered listing gives, after the listing and after each re-sort.
        TempTree t;
        QRandomGenerator rng(11);
        // 2600 entries: every ninth a folder, every third name starting with "Item" rather than
        // "item", and a random number so that the names interleave.
        for (int i = 0; i < 2600; ++i) {
            const QString stem = QStringLiteral("%1%2_%3")
                                     .arg(QLatin1String(i % 3 ? "item" : "Item"))
                                     .arg(rng.bounded(100000))
                                     .arg(i);
            if (i % 9 == 0)
                t.dir(stem);
            else
                t.file(stem + QLatin1String(i % 2 ? ".txt" : ".dat"), i % 13);
        }
        // Only .txt files pass; folders stay.
        const ListFilter filter(QStringLiteral("*.txt"), {}, false);
        // Lists the disk again on each call, so it follows the changes made below.
        auto expected = [&](int mode) {
            std::vector<FileEntry> kept;
            for (const FileEntry &e : core::listFolder(t.root()).entries)
                if (filter.accepts(e))
                    kept.push_back(e);
            return names(kept, explorer::sortOrder(kept, mode));
        };
        // With the mode set before the folder, the listing itself must give the filtered rows in
        // that order.
        for (int mode : {-1, 1}) {
            explorer::FileListModel m;
            m.setWatching(false);
            m.setFilter(filter);
            m.setSortMode(mode);
            m.setFolder(t.root());
            QVERIFY(waitFor(&m, SIGNAL(fillComplete())));
            QCOMPARE(modelNames(m), expected(mode));
        }
        explorer::FileListModel m;
        m.setWatching(false);
        m.setFilter(filter);
        m.setFolder(t.root());
        QVERIFY(waitFor(&m, SIGNAL(fillComplete())));
        // Re-sorting a filled model must give each order in turn.
        for (int mode : {2, -4, 3, 1}) {
            m.setSortMode(mode);
            QVERIFY(waitFor(&m, SIGNAL(sortComplete())));
            QCOMPARE(modelNames(m), expected(mode));
        }
        // Items that change while a sort reads them: the list ends up with every item, in order.
        t.file(QStringLiteral("item5_new.txt"), 3);
        const QStringList bySize = expected(2);
        // bySize puts folders first, so its last name is a file, removed here.
        QVERIFY(QFile::remove(t.path(bySize.last())));
        // A file grown meanwhile: the sort must not bring its old size back.
        const QString grown =
            *std::find_if(bySize.begin() + bySize.size() / 2, bySize.end(),
                          [](const QString &n) { return n.endsWith(QLatin1String(".txt")); });
        QVERIFY(QFile::resize(t.path(grown), 99999));
        m.setSortMode(2);
        m.refresh();
        // Rows may come in while the refresh and the sort run, so the set of names is polled up to
        // 10 s first.
        QTRY_COMPARE_WITH_TIMEOUT(asSet(modelNames(m)), asSet(expected(2)), 10000);
        // The grown file must show its new size, not the one the sort had read.
        QTRY_COMPARE(m.entry(m.rowOfName(grown)).size, qint64(99999));
        // Two full re-sorts after things settle must leave the exact size order.
        m.setSortMode(1);
        QVERIFY(waitFor(&m, SIGNAL(sortComplete())));
        m.setSortMode(2);
        QVERIFY(waitFor(&m, SIGNAL(sortComplete())));
        QCOMPARE(modelNames(m), expected(2));
    }

    void typeOrder()
    {
        // By the type text, then by name; folders first.
        std::vector<FileEntry> e{entry("z.txt"), entry("b.png"), entry("a.txt"), entry("sub", true)};
        // Folders first; a.txt and z.txt share a type text and so sit next to each other, ordered
        // by name.
        const QStringList byType = names(e, explorer::sortOrder(e, 3));
        QCOMPARE(byType.first(), QStringLiteral("sub"));
        QVERIFY(byType.indexOf("a.txt") + 1 == byType.indexOf("z.txt"));
        const QStringList reversed = names(e, explorer::sortOrder(e, -3));
        QCOMPARE(reversed.first(), QStringLiteral("sub"));
        const QStringList files = byType.mid(1);
        // Descending turns the files round but leaves the folder first.
        QCOMPARE(QStringList(files.rbegin(), files.rend()), reversed.mid(1));
    }

    void typesDoNotDependOnLookupOrder()
    {
        // Each name gets the type the MIME database gives it, whatever was looked up before: a
        // "y.gz" first must not make "x.tar.gz" a plain gzip file, nor the other way round.
        explorer::FileTypes &types = explorer::FileTypes::instance();
        // The reference each name is checked against.
        const QMimeDatabase db;
        const QStringList names{"one.gz",       "two.tar.gz", "THREE.TAR.GZ", "four.gz",
                                "five.tar.bz2", "six.bz2",    "notes.txt.gz", "a.b.c"};
        for (const QString &name : names) {
            const QList<QMimeType> expected = db.mimeTypesForFileName(name);
            // Names are looked up one after another on the shared instance, so an earlier lookup
            // could colour a later one.
            const qint16 index = types.indexForName(name, false);
            // With no match by name the type must be marked as needing a look at the content.
            if (expected.isEmpty())
                QVERIFY2(types.needsSniff(index), qPrintable(name));
            else
                QCOMPARE(types.mimeName(index), expected.first().name());
        }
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
        // A variable's value is used as it is: $PROJ inside $ODD stays.
        QTest::newRow("value not expanded again") << "$ODD"
                                                  << "/a/$PROJ";
        // A "$" not followed by a name stays literally.
        QTest::newRow("lone dollar stays") << "/a/$/b$"
                                           << "/a/$/b$";
        // An unset variable makes the whole path stand for nothing.
        QTest::newRow("unset variable") << "$NOPE/x"
                                        << "";
        QTest::newRow("unknown user") << "~no-such-user-qv/x"
                                      << "";
        QTest::newRow("relative") << "sub/deeper"
                                  << "@/sub/deeper";
        // ".." resolves to /base/folder/.., which cleanPath turns into /base.
        QTest::newRow("parent") << ".."
                                << "@/..";
        // A file URL is decoded: %20 becomes a blank.
        QTest::newRow("file address") << "file:///tmp/a%20b"
                                      << "/tmp/a b";
        // A file URL naming a host gives nothing.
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
        // Stands in for the environment: returns false for a name not in the table, which is how
        // "unset variable" gets an empty result.
        auto env = [](const QString &name, QString *value) {
            static const QHash<QString, QString> vars{
                {"PROJ", "/srv/proj"}, {"ODD", "/a/$PROJ"}, {"HOME", "/home/tester"}};
            if (!vars.contains(name))
                return false;
            *value = vars.value(name);
            return true;
        };
        // The placeholders become real paths before comparing; an empty expected value stays empty
        // after cleanPath.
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
        // Each part of the path matches ignoring case, and the trailing slash is dropped.
        QCOMPARE(explorer::resolveTypedFolder(t.path("music/ALBUMS/"), QString()), t.path("Music/Albums"));
        // A relative name is looked up under the base folder.
        QCOMPARE(explorer::resolveTypedFolder(QStringLiteral("MUSIC"), t.root()), t.path("Music"));
        QCOMPARE(explorer::resolveTypedFolder(t.path("docs"), QString()), t.path("docs")); // exact wins
        // Docs and docs both match ignoring case, so there is no single answer.
        QVERIFY(explorer::resolveTypedFolder(t.path("DOCS"), QString()).isEmpty());        // two candidates
        QVERIFY(explorer::resolveTypedFolder(t.path("plain.txt"), QString()).isEmpty());   // not a folder
        QVERIFY(explorer::resolveTypedFolder(t.path("missing"), QString()).isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestListFilter)
#include "test_listfilter.moc"
