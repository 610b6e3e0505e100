// The file clipboard, byte for byte as GNOME (Nautilus), MATE (Caja) and KDE (Dolphin)
// write and read it.
#include "core/fs/pathcodec.h"
#include "desktop/engine/fileclipboard.h"

#include <QMimeData>
#include <QTest>

using namespace core;

using namespace desktop;

class TestFileClipboard : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryFormat_data();
    void writesEveryFormat();
    void readsOtherFileManagers_data();
    void readsOtherFileManagers();
    void oddNamesRoundTrip();
};

void TestFileClipboard::writesEveryFormat_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QByteArray>("gnome");
    QTest::addColumn<QByteArray>("kde");
    // Each URI is percent-encoded: the space becomes %20, '#' becomes %23 and '%' becomes %25. In
    // the GNOME/MATE payload the verb line ("copy" or "cut") comes first, and the URIs follow one
    // per line with no final newline.
    const QByteArray uris = "\nfile:///home/u/a%20b.txt\nfile:///home/u/%23x%25y";
    // KDE's cut marker holds "0" for a copy and "1" for a cut, and it sits beside the URI list.
    QTest::newRow("copy") << false << QByteArray("copy" + uris) << QByteArray("0");
    QTest::newRow("cut") << true << QByteArray("cut" + uris) << QByteArray("1");
}

void TestFileClipboard::writesEveryFormat()
{
    QFETCH(bool, cut);
    QFETCH(QByteArray, gnome);
    QFETCH(QByteArray, kde);
    // The paths hold a space, a '#' and a '%', so every escaping rule is tried. The returned
    // QMimeData is owned by the unique_ptr.
    std::unique_ptr<QMimeData> data(encodeFileClipboard({"/home/u/a b.txt", "/home/u/#x%y"}, cut));
    // text/uri-list ends every line with CRLF, including the last one. The GNOME form uses bare LF
    // and has no trailing newline.
    QCOMPARE(data->data("text/uri-list"),
             QByteArray("file:///home/u/a%20b.txt\r\nfile:///home/u/%23x%25y\r\n"));
    QCOMPARE(data->data("x-special/gnome-copied-files"), gnome);
    // MATE's format gets exactly the same bytes as GNOME's.
    QCOMPARE(data->data("x-special/mate-copied-files"), gnome);
    QCOMPARE(data->data("application/x-kde-cutselection"), kde);
    // Plain text carries the raw paths, unescaped and joined by LF, for pasting into text fields.
    QCOMPARE(data->data("text/plain"), QByteArray("/home/u/a b.txt\n/home/u/#x%y"));
    // Decoding what was just encoded must give back the same paths and the same cut flag.
    const FileClipboardContent back = decodeFileClipboard(data.get());
    QCOMPARE(back.paths, (QStringList{"/home/u/a b.txt", "/home/u/#x%y"}));
    QCOMPARE(back.cut, cut);
    QVERIFY(hasFileUris(data.get()));
}

void TestFileClipboard::readsOtherFileManagers_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kdeCut"); // application/x-kde-cutselection, when present
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("cut");

    // In the GNOME format the first line is the verb and each later line is a file URI.
    QTest::newRow("nautilus copy") << "x-special/gnome-copied-files"
                                   << QByteArray("copy\nfile:///tmp/a\nfile:///tmp/b") << QByteArray()
                                   << QStringList{"/tmp/a", "/tmp/b"} << false;
    QTest::newRow("nautilus cut") << "x-special/gnome-copied-files" << QByteArray("cut\nfile:///tmp/a")
                                  << QByteArray() << QStringList{"/tmp/a"} << true;
    // A trailing newline must not produce an empty extra path.
    QTest::newRow("caja cut, trailing newline")
        << "x-special/mate-copied-files" << QByteArray("cut\nfile:///tmp/a\n") << QByteArray()
        << QStringList{"/tmp/a"} << true;
    // Dolphin writes a plain URI list and marks a cut in application/x-kde-cutselection.
    // Percent-escaped UTF-8 bytes must come back as the expected non-ASCII path.
    QTest::newRow("dolphin cut") << "text/uri-list" << QByteArray("file:///tmp/a%C3%A9\r\n")
                                 << QByteArray("1") << QStringList{QStringLiteral("/tmp/aé")} << true;
    QTest::newRow("dolphin copy") << "text/uri-list" << QByteArray("file:///tmp/a\r\n") << QByteArray("0")
                                  << QStringList{"/tmp/a"} << false;
    // Lines that start with '#' are comments in a URI list and are skipped. A "localhost" host
    // counts as a local file.
    QTest::newRow("uri list with comment and localhost")
        << "text/uri-list" << QByteArray("# from a browser\r\nfile://localhost/tmp/a\r\n") << QByteArray()
        << QStringList{"/tmp/a"} << false;
    // The legacy form is still read from text/plain: a marker line, then the verb, then the URIs.
    QTest::newRow("old nautilus plain text")
        << "text/plain" << QByteArray("x-special/nautilus-clipboard\ncut\nfile:///tmp/a\nfile:///tmp/b\n")
        << QByteArray() << QStringList{"/tmp/a", "/tmp/b"} << true;
    // A bare path in text/plain is not taken as a file. Only the marked form above is.
    QTest::newRow("plain text is not files")
        << "text/plain" << QByteArray("/tmp/a\n") << QByteArray() << QStringList() << false;
    // URIs with schemes other than file yield no paths, so nothing is offered for pasting.
    QTest::newRow("web addresses are not files") << "text/uri-list" << QByteArray("https://example.org/a\r\n")
                                                 << QByteArray() << QStringList() << false;
    // An escaped NUL byte rejects that entry. It was the only entry, so no paths and no cut are
    // reported.
    QTest::newRow("encoded NUL is refused")
        << "text/uri-list" << QByteArray("file:///tmp/a%00b\r\n") << QByteArray() << QStringList() << false;
}

void TestFileClipboard::readsOtherFileManagers()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kdeCut);
    QFETCH(QStringList, paths);
    QFETCH(bool, cut);
    QMimeData data;
    data.setData(format, bytes);
    // The KDE marker is set only in the rows that give one, so the other rows check decoding
    // without it.
    if (!kdeCut.isEmpty())
        data.setData("application/x-kde-cutselection", kdeCut);
    const FileClipboardContent c = decodeFileClipboard(&data);
    QCOMPARE(c.paths, paths);
    QCOMPARE(c.cut, cut);
    // hasFileUris must agree with whether decoding found any path at all.
    QCOMPARE(hasFileUris(&data), !paths.isEmpty());
}

void TestFileClipboard::oddNamesRoundTrip()
{
    // The three paths are raw bytes turned into a QString by decodePath, a newline inside a name,
    // and a name made mostly of URI punctuation.
    const QStringList paths{decodePath(QByteArray("/tmp/caf\xe9\xff")), QStringLiteral("/tmp/line\nbreak"),
                            QStringLiteral("/tmp/-dash ?&=;:@!$'()*+,~")};
    std::unique_ptr<QMimeData> data(encodeFileClipboard(paths, false));
    // Each raw byte becomes an uppercase %XX escape, and so does the newline. The space and '?'
    // are escaped, while & = ; : @ ! $ ' ( ) * + , ~ pass through unchanged.
    QCOMPARE(
        data->data("x-special/gnome-copied-files"),
        QByteArray(
            "copy\nfile:///tmp/caf%E9%FF\nfile:///tmp/line%0Abreak\nfile:///tmp/-dash%20%3F&=;:@!$'()*+,~"));
    // The round trip must give back the same QStrings, raw-byte name included.
    QCOMPARE(decodeFileClipboard(data.get()).paths, paths);
}

// The tests run without constructing any QApplication.
QTEST_APPLESS_MAIN(TestFileClipboard)
#include "test_fileclipboard.moc"
