/*
 * Qt Test cases for the text helpers: name matching against glob patterns in three forms, a
 * separator appender, a disk space query and an upper-cased extension getter. Most slots pair a
 * *_data table with a slot that fetches each row and compares one call's result with the expected
 * column. One slot instead draws random patterns and names from a fixed seed. It demands that the
 * prepared matchers agree with the plain text matcher on both byte and text input.
 */
#include "core/text/extension.h"
#include "core/text/utility.h"

#include <QRandomGenerator>
#include <QTest>

using namespace core;

class TestUtility : public QObject
{
    Q_OBJECT
private slots:
    // Each row pins one rule of WildcardMatch: ASCII letters compare without case, a star stops at
    // the first place its following run fits and tries no later one, and an empty name or empty
    // pattern matches nothing.
    void wildcard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("expected");
        QTest::newRow("star ext upper") << "a.txt"
                                        << "*.TXT" << true;
        QTest::newRow("two dots") << "a.b.txt"
                                  << "*.txt" << true;
        QTest::newRow("trailing ext") << "a.txt.bak"
                                      << "*.txt" << false;
        // The star takes nothing and "ab" matches the first two letters, leaving the name's second
        // "ab" with no pattern left; the later occurrence at the end is not tried.
        QTest::newRow("first occurrence") << "abab"
                                          << "*ab" << false;
        // "aab" does occur at index 1, yet the row expects false, so after a star the run is not
        // looked for again at each later offset.
        QTest::newRow("search behind partial") << "aaab"
                                               << "*aab" << false;
        // The star stops at the first 'c' (index 2), leaving "bc" unmatched, and no longer span
        // for the star is tried.
        QTest::newRow("no backtrack") << "abcbc"
                                      << "a*c" << false;
        QTest::newRow("two stars") << "aXbYd"
                                   << "a*b*d" << true;
        // A '?' after a star still takes one character: here the star and '?' together cover "ab".
        // The next row shows the '?' failing when no character is left.
        QTest::newRow("absorbed ?") << "abc"
                                    << "*?c" << true;
        QTest::newRow("a*?") << "a"
                             << "a*?" << false;
        QTest::newRow("trailing star") << "ab"
                                       << "ab*" << true;
        QTest::newRow("name longer") << "abc"
                                     << "ab" << false;
        QTest::newRow("pattern longer") << "ab"
                                        << "abc" << false;
        QTest::newRow("lone star") << "x"
                                   << "*" << true;
        // A lone star matches the one-letter name above, but the empty name is refused.
        QTest::newRow("empty name") << ""
                                    << "*" << false;
        QTest::newRow("empty pattern") << "any"
                                       << "" << false;
        QTest::newRow("question marks") << "abc"
                                        << "a?c" << true;
        // Only ASCII letters fold in WildcardMatch; the FileSpec rows below expect Ä and ä to
        // match.
        QTest::newRow("accents not folded") << QString::fromUtf8("é") << QString::fromUtf8("É") << false;
        QTest::newRow("exact") << "Readme"
                               << "README" << true;
    }
    void wildcard()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, expected);
        QCOMPARE(WildcardMatch(name, pattern), expected);
    }

    void preparedMatchersAgreeWithText()
    {
        // The prepared mask and spec, on an ASCII name's bytes and on its text, against the
        // plain rules: many small patterns over a small alphabet meet every turn of both
        // algorithms (runs found part way, stars absorbing '?', suffixes, case).
        const char alphabet[] = {'a', 'A', 'b', '.', 'x', 'X', '[', ']'};
        // A fixed seed makes every run draw the same 3000 patterns and 60000 names, so a failure
        // repeats.
        QRandomGenerator rng(29);
        // Builds a word of 0 to maxLen characters. With wild set it draws 0..11, where 8 and 9
        // give '*' and 10 and 11 give '?', so each wildcard comes up once in six characters;
        // without it only the eight alphabet characters appear.
        auto word = [&](int maxLen, bool wild) {
            QByteArray w;
            const int len = int(rng.bounded(maxLen + 1));
            for (int i = 0; i < len; ++i) {
                const quint32 r = rng.bounded(wild ? 12 : 8);
                w += r < 8 ? alphabet[r] : (r < 10 ? '*' : '?');
            }
            return w;
        };
        for (int round = 0; round < 3000; ++round) {
            const QByteArray pattern = word(6, true);
            const QString p = QString::fromLatin1(pattern);
            const WildcardMask mask(p);
            const FileSpec spec(p);
            for (int i = 0; i < 20; ++i) {
                const QByteArray name = word(8, i % 4 == 0); // names may hold '*' and '?' too
                const QString n = QString::fromLatin1(name);
                // Names the failing pair in the message, since the random input is otherwise not
                // shown.
                const QByteArray what = name + " / " + pattern;
                QVERIFY2(mask.matchesAscii(name.constData(), name.size()) == WildcardMatch(n, p), what);
                QVERIFY2(mask.matches(n) == WildcardMatch(n, p), what);
                // FileSpec is held only to its own text path here, not to WildcardMatch.
                QVERIFY2(spec.matchesAscii(name.constData(), name.size()) == spec.matches(n), what);
            }
        }
    }

    // A star followed by a literal acts as a suffix test that folds case beyond ASCII and compares
    // surrogate pairs whole.
    void fileSpecs_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        // "*" and a literal is a suffix test; it must say what the glob says.
        QTest::newRow("suffix") << "*.txt"
                                << "a.TXT" << true;
        QTest::newRow("suffix, not at the end") << "*.txt"
                                                << "a.txt.bak" << false;
        QTest::newRow("suffix, the whole name") << "*.txt"
                                                << ".txt" << true;
        // The suffix ".txt" has four characters and "txt" only three, so it cannot fit.
        QTest::newRow("suffix longer than the name") << "*.txt"
                                                     << "txt" << false;
        QTest::newRow("suffix folded beyond ASCII") << "*Ä"
                                                    << "xä" << true;
        QTest::newRow("Kelvin sign folds to k") << QStringLiteral("*.") + QChar(0x212A) << "a.k" << true;
        QTest::newRow("suffix of a pair") << QString::fromUtf8("*😀") << QString::fromUtf8("a😀") << true;
        // A low surrogate alone never matches the second half of a pair.
        QTest::newRow("half a pair") << QStringLiteral("*") + QChar(0xDE00) << QString::fromUtf8("a😀")
                                     << false;
        // A lone low surrogate with no high surrogate before it matches itself.
        QTest::newRow("escaped byte")
            << QStringLiteral("*") + QChar(0xDCE9) << QStringLiteral("a") + QChar(0xDCE9) << true;
    }
    void fileSpecs()
    {
        QFETCH(QString, spec);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QCOMPARE(FileSpec(spec).matches(name), expected);
    }

    // AddBackslash appends '/' only when the path does not already end in one; the empty path
    // stays empty rather than becoming "/".
    void addBackslash_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("folder") << "/data"
                                << "/data/";
        QTest::newRow("already") << "/data/"
                                 << "/data/";
    }
    void addBackslash()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(AddBackslash(in), out);
    }

    void diskSpace()
    {
        // Both start at -1 so the checks below prove the call wrote them.
        double total = -1, free = -1;
        GetDiskSpace(QStringLiteral("/"), total, free);
        QVERIFY(total > 0);
        QVERIFY(free >= 0 && free <= total);
        // A path with no volume behind it zeroes both outputs instead of leaving the earlier
        // values.
        GetDiskSpace(QStringLiteral("/no/such/volume/here"), total, free);
        QCOMPARE(total, 0.0);
        QCOMPARE(free, 0.0);
    }

    // The extension runs from the last dot of the last path component, dot included, and only a-z
    // are upper-cased.
    void upperExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::newRow("mixed case") << "/a/photo.JpG"
                                    << ".JPG";
        QTest::newRow("last dot") << "/a/archive.tar.gz"
                                  << ".GZ";
        QTest::newRow("none") << "/a/readme"
                              << "";
        // The dot belongs to the folder "a.d", not to the file name, so there is no extension.
        QTest::newRow("dot in folder only") << "/a.d/readme"
                                            << "";
        QTest::newRow("trailing dot") << "/a/name."
                                      << ".";
        QTest::newRow("only a-z upper-cased") << "/a/x.täxt"
                                              << ".TäXT";
    }
    void upperExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QCOMPARE(core::upperExtension(path), ext);
    }
};

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestUtility)
#include "test_utility.moc"
