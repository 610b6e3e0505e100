// Decoding the file URIs that other programs hand over.
#include "desktop/engine/fileuris.h"

#include <QtTest>

// Table-driven checks for bytePathFromFileUri, which returns raw path bytes or an empty array for
// any URI it refuses, and for hasUriScheme.
class TestFileUris : public QObject
{
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void schemes_data();
    void schemes();
};

void TestFileUris::decodes_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QByteArray>("path"); // empty: rejected

    QTest::newRow("plain") << QByteArray("file:///home/ann/a.txt") << QByteArray("/home/ann/a.txt");
    QTest::newRow("root") << QByteArray("file:///") << QByteArray("/");
    QTest::newRow("utf-8 name encoded")
        << QByteArray("file:///tmp/%C3%A9t%C3%A9%20x") << QByteArray("/tmp/\xC3\xA9t\xC3\xA9 x");
    QTest::newRow("utf-8 name raw") << QByteArray("file:///tmp/\xC3\xA9t\xC3\xA9")
                                    << QByteArray("/tmp/\xC3\xA9t\xC3\xA9");
    // Escapes decode to raw bytes with no UTF-8 check, so %E9%FF stays two bytes.
    QTest::newRow("latin-1 bytes kept")
        << QByteArray("file:///tmp/caf%E9%FF") << QByteArray("/tmp/caf\xE9\xFF");
    // %23 and %25 become # and %, while a raw # or ? ends the path in the next rows. The fragment
    // and query are therefore split off before unescaping.
    QTest::newRow("encoded hash and percent")
        << QByteArray("file:///tmp/a%23b%25c") << QByteArray("/tmp/a#b%c");
    QTest::newRow("fragment dropped") << QByteArray("file:///tmp/a#frag") << QByteArray("/tmp/a");
    QTest::newRow("query dropped") << QByteArray("file:///tmp/a?x=1") << QByteArray("/tmp/a");
    QTest::newRow("localhost") << QByteArray("file://localhost/etc") << QByteArray("/etc");
    // Both the scheme and localhost match in any letter case.
    QTest::newRow("localhost any case") << QByteArray("FILE://LocalHost/etc") << QByteArray("/etc");
    QTest::newRow("no authority") << QByteArray("file:/etc/x") << QByteArray("/etc/x");
    // ".." is refused only as a whole path segment, not inside a name.
    QTest::newRow("dot dot inside a name")
        << QByteArray("file:///tmp/a..b/..c") << QByteArray("/tmp/a..b/..c");

    // From here on every row expects the empty result that means rejection.
    QTest::newRow("remote host") << QByteArray("file://host/etc") << QByteArray();
    QTest::newRow("remote host without path") << QByteArray("file://host") << QByteArray();
    QTest::newRow("http") << QByteArray("http://example.org/a") << QByteArray();
    QTest::newRow("smb") << QByteArray("smb://server/share") << QByteArray();
    QTest::newRow("relative path") << QByteArray("tmp/a") << QByteArray();
    QTest::newRow("relative file uri") << QByteArray("file:tmp/a") << QByteArray();
    QTest::newRow("absolute path without scheme") << QByteArray("/tmp/a") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("scheme only") << QByteArray("file:") << QByteArray();
    QTest::newRow("empty authority and path") << QByteArray("file://") << QByteArray();
    QTest::newRow("dot dot") << QByteArray("file:///tmp/../etc/passwd") << QByteArray();
    QTest::newRow("dot dot at end") << QByteArray("file:///tmp/..") << QByteArray();
    // The encoded forms are refused too, so the ".." check is applied to the decoded path,
    // including segments made by a decoded %2F.
    QTest::newRow("dot dot encoded") << QByteArray("file:///tmp/%2E%2E/etc") << QByteArray();
    QTest::newRow("dot dot behind encoded slash") << QByteArray("file:///tmp%2F..%2Fetc") << QByteArray();
    // A decoded NUL byte is refused.
    QTest::newRow("encoded nul") << QByteArray("file:///tmp/a%00b") << QByteArray();
}

void TestFileUris::decodes()
{
    QFETCH(QByteArray, uri);
    QFETCH(QByteArray, path);
    QCOMPARE(desktop::bytePathFromFileUri(uri), path);
}

void TestFileUris::schemes_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("scheme");

    QTest::newRow("file uri") << QByteArray("file:///tmp") << true;
    // Any scheme counts, not only file.
    QTest::newRow("other scheme") << QByteArray("sftp://h/x") << true;
    QTest::newRow("absolute path") << QByteArray("/tmp/a:b") << false;
    QTest::newRow("relative with colon after slash") << QByteArray("dir/a:b") << false;
    // A scheme must start with a letter, and a colon after a slash does not end one, so these stay
    // plain paths.
    QTest::newRow("starts with digit") << QByteArray("1a:b") << false;
    // An empty scheme before the colon does not count.
    QTest::newRow("leading colon") << QByteArray(":x") << false;
    QTest::newRow("no colon") << QByteArray("name") << false;
}

void TestFileUris::schemes()
{
    QFETCH(QByteArray, argument);
    QFETCH(bool, scheme);
    QCOMPARE(desktop::hasUriScheme(argument), scheme);
}

QTEST_GUILESS_MAIN(TestFileUris)
#include "test_fileuris.moc"
