// quorvane-cli convert and thumbnail run as processes: results checked with identify, the
// replacing of existing files, failures and exit codes, and the shared cache's entries.
#include "picturefixtures.h"
#include "tempfixture.h"

#include <QProcess>
#include <QtTest>

namespace {

// Holds the exit code and both output streams of one run, each decoded as UTF-8.
struct Run
{
    int code;
    QString out, err;
};

// Runs the built quorvane-cli with cwd as its working directory, so the relative file names in
// args resolve inside the temp tree. A non-empty cacheHome replaces XDG_CACHE_HOME, which points
// the thumbnail cache into the tree; an empty one leaves the inherited environment as it is.
Run cli(const QStringList &args, const QString &cwd, const QString &cacheHome = {})
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    if (!cacheHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"), args);
    // Waits for up to 120 seconds.
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestGraphicsCli : public QObject
{
    Q_OBJECT

private slots:
    // One run mixes good files, a file that is no picture and an existing target, then a second
    // run checks how JPEG quality 0 is written.
    void convert()
    {
        TempTree t;
        QVERIFY(fixtures::colourful(64, 48).save(t.path(QStringLiteral("a.png"))));
        QVERIFY(fixtures::colourful(64, 48).save(t.path(QStringLiteral("b.bmp"))));
        t.file(QStringLiteral("broken.jpg"), 0, "words");
        t.file(QStringLiteral("out/a.GIF"), 0, "old");
        Run r = cli({"convert", "--format", "gif", "--colors", "16", "out", "a.png", "broken.jpg", "b.bmp"},
                    t.root());
        // Exit code 1 means some files failed. badUsage expects 2 for argument errors, and 0 means
        // every file converted.
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.count(QLatin1String("Unable to convert file broken.jpg")), 1);
        // A single newline in stderr means the broken file's line is the only output there; the
        // successful files print nothing to it.
        QCOMPARE(r.err.count(u'\n'), 1);
        // The existing a.GIF is replaced, as cp would.
        for (const char *n : {"out/a.GIF", "out/b.GIF"}) {
            // identify's %k counts distinct colours, which must be 16 or fewer after --colors 16.
            const QStringList f =
                fixtures::identify(t.path(QLatin1String(n)), QStringLiteral("%m %k")).split(u' ');
            QCOMPARE(f.value(0), QStringLiteral("GIF"));
            QVERIFY(f.value(1).toInt() <= 16);
        }
        // The format is given in upper case here and as "gif" above, so both spellings are
        // accepted.
        r = cli({"convert", "--format", "JPEG", "--quality", "0", "out", "a.png"}, t.root());
        QCOMPARE(r.code, 0);
        QCOMPARE(fixtures::identify(t.path(QStringLiteral("out/a.JPG")), QStringLiteral("%m %Q")),
                 QStringLiteral("JPEG 1"));
    }

    // x.bmp and x.PNG in one folder, both to PNG: the result of x.bmp would land on x.PNG, a
    // source of the same run, so it is refused with a line naming both; x.PNG stays as it was.
    void sourceOfTheRunIsKept()
    {
        TempTree t;
        t.dir(QStringLiteral("dir"));
        QVERIFY(fixtures::colourful(64, 48).save(t.path(QStringLiteral("dir/x.bmp")), "bmp"));
        QVERIFY(fixtures::colourful(20, 10).save(t.path(QStringLiteral("dir/x.PNG")), "png"));
        // The copy sits outside dir. cmp can then compare bytes afterwards, and dir itself still
        // holds only the two sources.
        QVERIFY(QFile::copy(t.path(QStringLiteral("dir/x.PNG")), t.path(QStringLiteral("original.png"))));
        const Run r = cli({"convert", "--format", "PNG", "dir", "dir/x.bmp", "dir/x.PNG"}, t.root());
        QCOMPARE(r.code, 1);
        // Paths in the message appear as they were given on the command line, relative to the
        // working directory.
        QVERIFY2(r.err.contains(QLatin1String("Unable to convert file dir/x.bmp: dir/x.PNG ")),
                 qPrintable(r.err));
        int code = -1;
        // cmp exits 0 only when the two files are byte for byte the same.
        fixtures::tool(QStringLiteral("cmp"),
                       {t.path(QStringLiteral("original.png")), t.path(QStringLiteral("dir/x.PNG"))}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(fixtures::identify(t.path(QStringLiteral("dir/x.PNG")), QStringLiteral("%m %wx%h")),
                 QStringLiteral("PNG 20x10"));
        // Exactly two files are there, so no result and no temporary was left beside the sources.
        QCOMPARE(QDir(t.path(QStringLiteral("dir"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Each row is an argument error. Quality 101 is refused while quality 0 is accepted in
    // convert. Size 300 is refused while 200 and no size are accepted in thumbnail.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no format") << QStringList{"convert", "out", "a.png"};
        QTest::newRow("unknown format") << QStringList{"convert", "--format", "XCF", "out", "a.png"};
        QTest::newRow("colours the format lacks")
            << QStringList{"convert", "--format", "JPEG", "--colors", "256", "out", "a.png"};
        QTest::newRow("quality for PNG")
            << QStringList{"convert", "--format", "PNG", "--quality", "50", "out", "a.png"};
        QTest::newRow("quality out of range")
            << QStringList{"convert", "--format", "JPEG", "--quality", "101", "out", "a.png"};
        QTest::newRow("no files") << QStringList{"convert", "--format", "PNG", "out"};
        QTest::newRow("thumbnail size") << QStringList{"thumbnail", "--size", "300", "a.png"};
        QTest::newRow("thumbnail nothing") << QStringList{"thumbnail"};
    }
    // a.png is never created. Exit code 2 therefore comes from the arguments alone and does not
    // depend on whether the file exists.
    void badUsage()
    {
        QFETCH(QStringList, args);
        TempTree t;
        QCOMPARE(cli(args, t.root()).code, 2);
    }

    // Size 200 puts the entry in the large folder, whose pictures are at most 256 pixels. A
    // 500x250 picture scaled to fit keeps its 2:1 shape and becomes 256x128.
    void thumbnail()
    {
        TempTree t;
        QVERIFY(fixtures::colourful(500, 250).save(t.path(QStringLiteral("p.jpg"))));
        t.file(QStringLiteral("text.png"), 0, "words");
        const QString cache = t.dir(QStringLiteral("cache"));
        Run r = cli({"thumbnail", "--size", "200", "p.jpg", "text.png"}, t.root(), cache);
        // text.png fails, so the exit code is 1. stdout still carries the entry path for p.jpg,
        // one line that trim reduces to a single path.
        QCOMPARE(r.code, 1);
        const QString entry = r.out.trimmed();
        QVERIFY2(entry.startsWith(cache + QStringLiteral("/thumbnails/large/")), qPrintable(r.out));
        QCOMPARE(fixtures::identify(entry, QStringLiteral("%m %wx%h")), QStringLiteral("PNG 256x128"));
        QVERIFY(r.err.contains(QLatin1String("text.png")));
        // With no --size, the entry goes to the normal folder.
        r = cli({"thumbnail", "p.jpg"}, t.root(), cache);
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.trimmed().startsWith(cache + QStringLiteral("/thumbnails/normal/")));
    }
};

QTEST_MAIN(TestGraphicsCli)
#include "test_graphicscli.moc"
