#include "core/text/extension.h"
#include "core/text/utility.h"

#include <QTest>

using namespace core;

class TestUtility : public QObject
{
    Q_OBJECT
private slots:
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
        QTest::newRow("first occurrence") << "abab"
                                          << "*ab" << false;
        QTest::newRow("search behind partial") << "aaab"
                                               << "*aab" << false;
        QTest::newRow("no backtrack") << "abcbc"
                                      << "a*c" << false;
        QTest::newRow("two stars") << "aXbYd"
                                   << "a*b*d" << true;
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
        QTest::newRow("empty name") << ""
                                    << "*" << false;
        QTest::newRow("empty pattern") << "any"
                                       << "" << false;
        QTest::newRow("question marks") << "abc"
                                        << "a?c" << true;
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
        double total = -1, free = -1;
        GetDiskSpace(QStringLiteral("/"), total, free);
        QVERIFY(total > 0);
        QVERIFY(free >= 0 && free <= total);
        GetDiskSpace(QStringLiteral("/no/such/volume/here"), total, free);
        QCOMPARE(total, 0.0);
        QCOMPARE(free, 0.0);
    }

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

QTEST_APPLESS_MAIN(TestUtility)
#include "test_utility.moc"
