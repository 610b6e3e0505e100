// The imaging engine on real files: recognition by content, loading (every format, decoded at
// the size shown, hostile files), the writer table checked with ImageMagick's identify, the
// conversion job and the shared thumbnail cache.
#include "core/fs/pathparts.h"
#include "core/fs/safeoutputfile.h"
#include "graphics/engine/convertjob.h"
#include "graphics/engine/pictureformat.h"
#include "graphics/engine/pictureloader.h"
#include "graphics/engine/picturewriter.h"
#include "graphics/engine/thumbnailcache.h"
#include "picturefixtures.h"
#include "tempfixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace graphics;

namespace {

// Makes a 40 x 30 file of the kind named; true when it could.
bool makeKind(const TempTree &t, const QString &rel, const QString &kind)
{
    // Every kind is written to the given relative name, whatever extension that name has, so
    // content and name can disagree.
    const QString p = t.path(rel);
    const QImage img = fixtures::colourful(40, 30);
    // Qt writes these five kinds itself, using kind as the format name.
    if (kind == QLatin1String("png") || kind == QLatin1String("jpeg") || kind == QLatin1String("bmp") ||
        kind == QLatin1String("tiff") || kind == QLatin1String("ico"))
        return img.save(p, kind.toLatin1().constData());
    // GIF and PCX go through an intermediate PNG and ImageMagick's convert. The "GIF:" or "PCX:"
    // prefix picks the coder, whatever the target's extension.
    if (kind == QLatin1String("gif") || kind == QLatin1String("pcx")) {
        const QString png = t.path(QStringLiteral("src-") + kind + QStringLiteral(".png"));
        return img.save(png, "png") && fixtures::magick({png, kind.toUpper() + QLatin1Char(':') + p});
    }
    // The metafile is metafile()'s 96 x 48 drawing, not the 40 x 30 picture, which is why
    // recognitionAndLoading checks its size differently.
    if (kind == QLatin1String("wmf"))
        return !t.file(rel, 0, fixtures::metafile()).isEmpty();
    if (kind == QLatin1String("text"))
        return !t.file(rel, 0, QByteArray("just some words, not a picture at all\n")).isEmpty();
    // This writes a file of zero bytes.
    if (kind == QLatin1String("empty"))
        return !t.file(rel).isEmpty();
    // An unknown kind gives false, so a misspelt row fails at the QVERIFY instead of passing
    // silently.
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The slots are declared here and defined below, each with its own TempTree.
class TestImaging : public QObject
{
    Q_OBJECT

private slots:
    void recognitionAndLoading_data();
    void recognitionAndLoading();
    void hostileFiles_data();
    void hostileFiles();
    void damagedTiffAfterTiffWrite();
    void decodedAtTheSizeShown();
    void firstImageAndTransparency();
    void writerTable_data();
    void writerTable();
    void conversionRun();
    void replaceQuestion_data();
    void replaceQuestion();
    void failedConversionKeepsTarget();
    void resultNeverReplacesASource_data();
    void resultNeverReplacesASource();
    void thumbnailEntryNames();
    void thumbnailCache();
};

// agrees is contentAgrees' verdict on the name and the content together; loads is whether
// loadPicture succeeds. A BMP named pic.gif disagrees yet loads. Text named old.wmf counts as
// agreeing yet does not load.
void TestImaging::recognitionAndLoading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("agrees");
    QTest::addColumn<bool>("loads");

    QTest::newRow("png") << "photo.png"
                         << "png" << true << true;
    QTest::newRow("jpg") << "photo.JPG"
                         << "jpeg" << true << true;
    QTest::newRow("jpeg") << "photo.jpeg"
                          << "jpeg" << true << true;
    QTest::newRow("bmp") << "pic.bmp"
                         << "bmp" << true << true;
    QTest::newRow("gif") << "pic.gif"
                         << "gif" << true << true;
    QTest::newRow("pcx") << "pic.pcx"
                         << "pcx" << true << true;
    QTest::newRow("tif") << "pic.tif"
                         << "tiff" << true << true;
    QTest::newRow("tiff") << "pic.TIFF"
                          << "tiff" << true << true;
    QTest::newRow("ico") << "icon.ico"
                         << "ico" << true << true;
    QTest::newRow("wmf") << "drawing.wmf"
                         << "wmf" << true << true;
    QTest::newRow("wmf without a signature") << "old.wmf"
                                             << "text" << true << false;
    QTest::newRow("text named photo.jpg") << "photo.jpg"
                                          << "text" << false << false;
    QTest::newRow("bmp named pic.gif") << "pic.gif"
                                       << "bmp" << false << true;
    QTest::newRow("png named icon.ico") << "icon.ico"
                                        << "png" << false << true;
    QTest::newRow("jpeg named pic.pcx") << "pic.pcx"
                                        << "jpeg" << false << true;
    QTest::newRow("empty png") << "empty.png"
                               << "empty" << false << false;
}

void TestImaging::recognitionAndLoading()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, agrees);
    QFETCH(bool, loads);
    TempTree t;
    // The gif and pcx rows need ImageMagick's convert for this to succeed.
    QVERIFY(makeKind(t, name, kind));
    const QString path = t.path(name);
    // The upper-cased last suffix with a dot: "photo.jpeg" gives ".JPEG" and "pic.TIFF" gives
    // ".TIFF".
    const QString ext = QLatin1Char('.') + name.section(QLatin1Char('.'), -1).toUpper();
    QCOMPARE(contentAgrees(ext, formatOfFile(path)), agrees);

    // Loading goes by the content, whatever the name says.
    const LoadedPicture p = loadPicture(path);
    QCOMPARE(p.ok(), loads);
    // The metafile is not 40 x 30, so its row only requires some non-empty size.
    if (loads && kind != QLatin1String("wmf")) {
        QCOMPARE(p.size, QSize(40, 30));
        QCOMPARE(p.image.size(), QSize(40, 30));
        QCOMPARE(pictureSize(path), QSize(40, 30));
    } else if (loads) {
        QVERIFY(!p.size.isEmpty());
    } else {
        // A file that fails to load must come with an error text.
        QVERIFY(!p.error.isEmpty());
    }
}

// tooLarge rows must be refused with a message about size. The other rows only have to load
// without crashing or hanging and stay inside the pixel limit.
void TestImaging::hostileFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("tooLarge");

    // A 300x200 JPEG kept in memory; the truncated rows below cut pieces from it.
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        fixtures::colourful(300, 200).save(&b, "jpeg");
    }
    // A 128-byte PCX header with nothing after it.
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3;
    pcx[8] = char(0x2F), pcx[9] = char(0x75), pcx[10] = char(0x2F), pcx[11] = char(0x75); // 29999 x 29999
    pcx[66] = char(0x30), pcx[67] = char(0x75);
    QByteArray bmp("BM\x00\x10\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14); // pixels at 54
    // A 40-byte information header follows the file header. Then come only 64 bytes of pixel
    // filler, far less than the size it claims would need.
    QByteArray dib(40, '\0');
    dib[0] = 40, dib[4] = char(0x30), dib[5] = char(0x75), dib[8] = char(0x30), dib[9] = char(0x75);
    dib[12] = 1, dib[14] = 24;
    bmp.append(dib).append(QByteArray(64, '\x55'));

    QTest::newRow("png bomb 30000 x 30000") << "bomb.png" << fixtures::pngBomb() << true;
    QTest::newRow("pcx claiming 30000 x 30000") << "big.pcx" << pcx << true;
    QTest::newRow("bmp claiming 30000 x 30000") << "big.bmp" << bmp << false; // refused as damaged
    // The first third of a valid JPEG.
    QTest::newRow("truncated jpeg") << "cut.jpg" << jpeg.left(jpeg.size() / 3) << false;
    QTest::newRow("jpeg header only") << "head.jpg" << jpeg.left(20) << false;
    QTest::newRow("garbage metafile") << "junk.wmf" << QByteArray(5000, '\x7f') << false;
    QTest::newRow("text as jpeg") << "photo.jpg" << QByteArray("hello\n") << false;
    // Found by fuzzing: a frame of 12 x 8 in a GIF whose screen claims 4 x 16392.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhBAAIQPIAAP8AANsAJLYASZIAbW0AkkkAtiQA2wAA/"
                                                  "yH5BAAAAAAALAAAAAAMAAgAAAMcQaulI+udiQAAVwAALL0AAgA7");
    // The same bytes appear again under a .wmf name in the next row.
    QTest::newRow("gif frame beside a tall screen") << "tall.gif" << gif << false;
    QTest::newRow("gif frame beside a tall screen, as a metafile") << "tall.wmf" << gif << false;
}

void TestImaging::hostileFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, tooLarge);
    TempTree t;
    const QString path = t.file(name, 0, content);
    // Never a crash, a hang or a picture the size a header claims.
    const LoadedPicture p = loadPicture(path);
    // For these rows the error must mention "too large" or a limit.
    if (tooLarge) {
        QVERIFY(!p.ok());
        QVERIFY2(p.error.contains(QLatin1String("too large")) || p.error.contains(QLatin1String("limit")),
                 qPrintable(p.error));
    }
    // Any picture that does load keeps width times height within MaxPicturePixels, computed in 64
    // bits so the product cannot wrap.
    if (p.ok())
        QVERIFY(qint64(p.image.width()) * p.image.height() <= MaxPicturePixels);
    // A second load is bounded to 64 x 64. Its result, if it has one, must fit inside that bound.
    const LoadedPicture small = loadPicture(path, QSize(64, 64));
    QVERIFY(!small.ok() || (small.image.width() <= 64 && small.image.height() <= 64));
}

// Writing a TIFF loads ImageMagick's TIFF coder, which takes over libtiff's error handler for
// the whole process; a damaged TIFF read afterwards must fail, not abort the program.
void TestImaging::damagedTiffAfterTiffWrite()
{
    // The TIFF is encoded before the damaged file is read. Only in this order is ImageMagick's
    // TIFF coder already loaded when the damaged file is read.
    QString error;
    QVERIFY(!encodePicture(fixtures::colourful(8, 8),
                           writeParameters(TargetFormat::Tiff, ColorChoice::Colors16M, 100), &error)
                 .isEmpty());
    TempTree t;
    // A 50-byte file that starts like a little-endian TIFF.
    QByteArray tiff("II*\0\x08\0\0\0\xff\xff", 10);
    tiff.append(QByteArray(40, '\x01'));
    const QString path = t.file(QStringLiteral("damaged.tif"), 0, tiff);
    // Both the full load and the size query must report failure and return.
    QVERIFY(!loadPicture(path).ok());
    QVERIFY(!pictureSize(path).isValid());
}

void TestImaging::decodedAtTheSizeShown()
{
    TempTree t;
    const QString jpg = t.path(QStringLiteral("wide.jpg"));
    QVERIFY(fixtures::colourful(2000, 1000).save(jpg, "jpeg"));
    // For 2000x1000 into 400x300, the scale is the smaller of 400/2000 = 0.2 and 300/1000 = 0.3,
    // so the picture comes out at 400x200 while size keeps the full 2000x1000.
    LoadedPicture p = loadPicture(jpg, QSize(400, 300));
    QVERIFY(p.ok());
    QCOMPARE(p.size, QSize(2000, 1000));
    QCOMPARE(p.image.size(), QSize(400, 200));
    // Never enlarged: a small picture comes at its own size.
    p = loadPicture(jpg, QSize(4000, 4000));
    QCOMPARE(p.image.size(), QSize(2000, 1000));

    // The same through ImageMagick (PCX).
    const QString png = t.path(QStringLiteral("tall.png"));
    QVERIFY(fixtures::colourful(100, 300).save(png, "png"));
    const QString pcx = t.path(QStringLiteral("tall.pcx"));
    QVERIFY(fixtures::magick({png, pcx}));
    // For 100x300 into 60x60, the scale is the smaller of 0.6 and 0.2, which gives 20x60.
    p = loadPicture(pcx, QSize(60, 60));
    QVERIFY2(p.ok(), qPrintable(p.error));
    QCOMPARE(p.size, QSize(100, 300));
    QCOMPARE(p.image.size(), QSize(20, 60));
}

void TestImaging::firstImageAndTransparency()
{
    TempTree t;
    const QString tif = t.path(QStringLiteral("pages.tif"));
    // Two frames, 30x20 red and then 50x40 blue. The size and colour checks show that only the
    // first is used.
    QVERIFY(fixtures::magick({"-size", "30x20", "xc:red", "-size", "50x40", "xc:blue", tif}));
    LoadedPicture p = loadPicture(tif);
    QVERIFY(p.ok());
    QCOMPARE(p.size, QSize(30, 20));
    QCOMPARE(QColor(p.image.pixel(5, 5)), QColor(Qt::red));

    const QString png = t.path(QStringLiteral("half.png"));
    // Here the left half, x below 20, is fully transparent.
    QVERIFY(fixtures::colourful(40, 30, true).save(png, "png"));
    p = loadPicture(png);
    QVERIFY(p.ok());
    // The alpha channel is dropped, and transparent pixels come out white. Pixel (3,3) lies in the
    // clear half, while pixel (30,3) is opaque and matches the plain picture.
    QVERIFY(!p.image.hasAlphaChannel());
    QCOMPARE(QColor(p.image.pixel(3, 3)), QColor(Qt::white));
    QCOMPARE(p.image.pixel(30, 3), fixtures::colourful(40, 30).pixel(30, 3));
}

// There is one row per format and colour choice, and each lists identify's expected view. The
// bounds on colour count catch a reduction that is too coarse as well as one that is missing: GIF
// 8 must show between 5 and 8 colours, and true colour more than 256.
void TestImaging::writerTable_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("colors");
    QTest::addColumn<int>("quality");
    // identify's view: coder, most and fewest colours, type (a prefix), compression, quality.
    QTest::addColumn<QString>("magick");
    QTest::addColumn<int>("maxColors");
    QTest::addColumn<int>("minColors");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("compression");
    QTest::addColumn<int>("jpegQuality");
    QTest::addColumn<QString>("depth");

    using F = TargetFormat;
    using C = ColorChoice;
    // An empty type matches any type as a prefix, an empty compression is not compared, and a
    // jpegQuality of -1 is not compared. The depth is derived from format and colour choice: "4"
    // for BMP with 16 colours, "8" for every other row.
    auto row = [](const char *name, F f, C c, int q, const char *m, int maxC, int minC, const char *type,
                  const char *comp, int jq) {
        // A 16-colour palette is written 4 bits a pixel where the format has that depth.
        const char *depth = c == C::Colors16 && f == F::Bmp ? "4" : "8";
        QTest::newRow(name) << int(f) << int(c) << q << m << maxC << minC << type << comp << jq << depth;
    };
    row("BMP 16 Million", F::Bmp, C::Colors16M, 100, "BMP3", 1 << 24, 257, "TrueColor", "None", -1);
    row("BMP 256", F::Bmp, C::Colors256, 100, "BMP3", 256, 17, "Palette", "None", -1);
    row("BMP 16", F::Bmp, C::Colors16, 100, "BMP3", 16, 2, "Palette", "None", -1);
    row("GIF 4", F::Gif, C::Colors4, 100, "GIF", 4, 2, "Palette", "LZW", -1);
    row("GIF 8", F::Gif, C::Colors8, 100, "GIF", 8, 5, "Palette", "LZW", -1);
    row("GIF 16", F::Gif, C::Colors16, 100, "GIF", 16, 9, "Palette", "LZW", -1);
    row("GIF 256", F::Gif, C::Colors256, 100, "GIF", 256, 17, "Palette", "LZW", -1);
    row("JPEG quality 100", F::Jpeg, C::Colors16M, 100, "JPEG", 1 << 24, 257, "TrueColor", "JPEG", 100);
    row("JPEG quality 50", F::Jpeg, C::Colors16M, 50, "JPEG", 1 << 24, 2, "TrueColor", "JPEG", 50);
    // 0 is the lowest quality, not ImageMagick's "default" (which would write 92).
    row("JPEG quality 0", F::Jpeg, C::Colors16M, 0, "JPEG", 1 << 24, 2, "", "JPEG", 1);
    row("PCX 16 Million", F::Pcx, C::Colors16M, 100, "PCX", 1 << 24, 257, "TrueColor", "", -1);
    row("PCX 256", F::Pcx, C::Colors256, 100, "PCX", 256, 17, "Palette", "", -1);
    row("PCX 16", F::Pcx, C::Colors16, 100, "PCX", 16, 2, "Palette", "", -1);
    row("PNG 16 Million", F::Png, C::Colors16M, 100, "PNG", 1 << 24, 257, "TrueColor", "Zip", -1);
    row("PNG 256", F::Png, C::Colors256, 100, "PNG", 256, 17, "Palette", "Zip", -1);
    row("TIFF 16 Million", F::Tiff, C::Colors16M, 100, "TIFF", 1 << 24, 257, "TrueColor", "LZW", -1);
    row("TIFF 256", F::Tiff, C::Colors256, 100, "TIFF", 256, 17, "", "LZW", -1);
    row("TIFF 16", F::Tiff, C::Colors16, 100, "TIFF", 16, 2, "", "LZW", -1);
}

// One 64x48 source is encoded in memory with the row's parameters, written under its format's
// extension, then checked with identify and, for some rows, tiffinfo and compare.
void TestImaging::writerTable()
{
    QFETCH(int, format);
    QFETCH(int, colors);
    QFETCH(int, quality);
    QFETCH(QString, magick);
    QFETCH(int, maxColors);
    QFETCH(int, minColors);
    QFETCH(QString, type);
    QFETCH(QString, compression);
    QFETCH(int, jpegQuality);
    QFETCH(QString, depth);
    TempTree t;
    const QImage source = fixtures::colourful(64, 48);
    const QString sourcePath = t.path(QStringLiteral("source.png"));
    QVERIFY(source.save(sourcePath, "png"));
    const WriteParameters params = writeParameters(TargetFormat(format), ColorChoice(colors), quality);
    QString error;
    // An empty result means failure, and the error text explains why.
    const QByteArray bytes = encodePicture(source, params, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    const QString out = t.file(QStringLiteral("out.") + extensionText(TargetFormat(format)), 0, bytes);

    // The fields are coder, size, depth, colour count, type, compression and quality, joined by
    // '|'. Seven parts come back only when no field contains that character.
    const QStringList f = fixtures::identify(out, QStringLiteral("%m|%wx%h|%z|%k|%[type]|%C|%Q")).split(u'|');
    QCOMPARE(f.size(), 7);
    QCOMPARE(f[0], magick);
    QCOMPARE(f[1], QStringLiteral("64x48"));
    QCOMPARE(f[2], depth);
    QVERIFY2(f[3].toInt() <= maxColors && f[3].toInt() >= minColors, qPrintable(f[3]));
    QVERIFY2(f[4].startsWith(type), qPrintable(f[4]));
    if (!compression.isEmpty())
        QCOMPARE(f[5], compression);
    if (jpegQuality >= 0)
        QCOMPARE(f[6].toInt(), jpegQuality);
    // The reduced TIFF rows leave the type empty, so identify's type is not compared. tiffinfo
    // checks the layout instead.
    if (TargetFormat(format) == TargetFormat::Tiff) {
        // 24-bit RGB whatever the reduction.
        const QString info = fixtures::tool(QStringLiteral("tiffinfo"), {out});
        QVERIFY2(info.contains(QLatin1String("Samples/Pixel: 3")), qPrintable(info));
        QVERIFY(info.contains(QLatin1String("Bits/Sample: 8")));
        QVERIFY(info.contains(QLatin1String("Compression Scheme: LZW")));
    }
    // compare's AE metric counts pixels that differ and prints it on stderr, so withErrors is set.
    // "0" means every pixel survived.
    if (ColorChoice(colors) == ColorChoice::Colors16M && TargetFormat(format) != TargetFormat::Jpeg) {
        // 24-bit lossless formats keep every pixel.
        const QString ae = fixtures::tool(QStringLiteral("compare-im6.q16"),
                                          {"-metric", "AE", sourcePath, out, "null:"}, nullptr, true);
        QCOMPARE(ae, QStringLiteral("0"));
    }
}

// The sources are a.bmp and a.gif, which share the target a.PNG; a damaged b.png; a name with two
// dots; an extension in mixed case; and a folder named like a GIF.
void TestImaging::conversionRun()
{
    TempTree t;
    const QImage img = fixtures::colourful(40, 30);
    QVERIFY(img.save(t.path(QStringLiteral("a.bmp")), "bmp"));
    QVERIFY(makeKind(t, QStringLiteral("a.gif"), QStringLiteral("gif")));
    t.dir(QStringLiteral("trip.gif"));
    QVERIFY(img.save(t.path(QStringLiteral("holiday.2001.bmp")), "bmp"));
    QVERIFY(img.save(t.path(QStringLiteral("PIC.JpEg")), "jpeg"));
    t.file(QStringLiteral("b.png"), 0, "damaged");
    // The unusual permission bits are checked on the result below.
    TempTree::chmod(t.path(QStringLiteral("a.bmp")), 0640);
    const QString out = t.dir(QStringLiteral("out"));

    QStringList sources;
    for (const char *n : {"a.bmp", "a.gif", "b.png", "holiday.2001.bmp", "PIC.JpEg", "trip.gif"})
        sources << t.path(QLatin1String(n));
    // No question listener is set and replacing is not turned on, and run() returns with the job
    // already finished.
    ConvertJob job(sources, out, writeParameters(TargetFormat::Png, ColorChoice::Colors16M, 100));
    QStringList failed;
    job.setFailureHook([&](const ConvertQuestion &q) { failed << core::fileNameOf(q.source); });
    job.run();

    QCOMPARE(job.state(), core::Job::FinishedWithFailures);
    QCOMPARE(job.failures(), 3);
    // One failure each, in list order; the later a.gif never replaces what a.bmp made.
    QCOMPARE(failed, QStringList({"a.gif", "b.png", "trip.gif"}));
    QCOMPARE(job.written(),
             QStringList({t.path(QStringLiteral("out/a.PNG")), t.path(QStringLiteral("out/holiday.2001.PNG")),
                          t.path(QStringLiteral("out/PIC.PNG"))}));
    const QString ae = fixtures::tool(
        QStringLiteral("compare-im6.q16"),
        {"-metric", "AE", t.path(QStringLiteral("a.bmp")), t.path(QStringLiteral("out/a.PNG")), "null:"},
        nullptr, true);
    QCOMPARE(ae, QStringLiteral("0"));
    // The source's permission bits, masked by the umask, as cp gives them; nothing left over.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(t.path(QStringLiteral("out/a.PNG"))).constData(), &st), 0);
    // With umask 022, 0640 stays 0640; with umask 077 it becomes 0600.
    QCOMPARE(int(st.st_mode & 0777), int(0640 & ~core::currentUmask()));
    // Three files: the three results and no temporaries.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// Each row gives the answer to the Replace question, whether the existing a.GIF changed, and
// whether b.bmp was still converted afterwards.
void TestImaging::replaceQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("laterConverted");
    QTest::newRow("Replace") << int(ConvertAnswer::Replace) << true << true;
    QTest::newRow("Skip") << int(ConvertAnswer::Skip) << false << true;
    QTest::newRow("Cancel") << int(ConvertAnswer::Cancel) << false << false;
}

void TestImaging::replaceQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, laterConverted);
    TempTree t;
    const QImage img = fixtures::colourful(40, 30);
    QVERIFY(img.save(t.path(QStringLiteral("a.bmp")), "bmp"));
    QVERIFY(img.save(t.path(QStringLiteral("b.bmp")), "bmp"));
    const QString existing = t.file(QStringLiteral("out/a.GIF"), 0, "an unrelated file");
    ConvertJob job({t.path(QStringLiteral("a.bmp")), t.path(QStringLiteral("b.bmp"))},
                   t.path(QStringLiteral("out")),
                   writeParameters(TargetFormat::Gif, ColorChoice::Colors256, 100));
    QStringList asked;
    // The listener answers inside the callback through job.answer. A Replace question gets the
    // row's answer and any other kind of question gets Skip.
    job.setQuestionListener([&](const ConvertQuestion &q) {
        asked << core::fileNameOf(q.target);
        job.answer(q.kind == ConvertQuestion::Replace ? ConvertAnswer(answer) : ConvertAnswer::Skip);
    });
    job.run();
    // Only a.GIF is asked about, because b.GIF did not exist.
    QCOMPARE(asked, QStringList{QStringLiteral("a.GIF")});
    QCOMPARE(readAll(existing) != "an unrelated file", replaced);
    QCOMPARE(QFileInfo::exists(t.path(QStringLiteral("out/b.GIF"))), laterConverted);
    // Cancel stops the run in the Cancelled state before b.bmp is reached.
    QCOMPARE(job.state() == core::Job::Cancelled, !laterConverted);
}

void TestImaging::failedConversionKeepsTarget()
{
    TempTree t;
    t.file(QStringLiteral("photo.jpg"), 0, "not a picture");
    const QString target = t.file(QStringLiteral("photo.PNG"), 0, "precious");
    QImage img = fixtures::colourful(10, 10);
    QVERIFY(img.save(t.path(QStringLiteral("self.PNG")), "png"));
    const QByteArray self = readAll(t.path(QStringLiteral("self.PNG")));

    // With replacing turned on no question is asked, so whatever stays intact is kept by the job
    // itself.
    ConvertJob job({t.path(QStringLiteral("photo.jpg")), t.path(QStringLiteral("self.PNG"))}, t.root(),
                   writeParameters(TargetFormat::Png, ColorChoice::Colors16M, 100));
    job.setReplaceExisting(true);
    QStringList reasons;
    job.setFailureHook([&](const ConvertQuestion &q) { reasons << q.reason; });
    job.run();
    // One reason for the file that is no picture, one for self.PNG, whose target is itself.
    QCOMPARE(reasons.size(), 2);
    QCOMPARE(readAll(target), QByteArray("precious"));
    // A picture converted into its own name in its own folder is never written over.
    QCOMPARE(readAll(t.path(QStringLiteral("self.PNG"))), self);
    // photo.jpg, photo.PNG and self.PNG: nothing new and no temporaries.
    QCOMPARE(QDir(t.root()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // A destination that cannot be written: a failure, and nothing is left there.
    if (::geteuid() != 0) {
        QVERIFY(img.save(t.path(QStringLiteral("ok.bmp")), "bmp"));
        const QString locked = t.dir(QStringLiteral("locked"));
        // With mode 0555 the folder can be listed but not written.
        TempTree::chmod(locked, 0555);
        ConvertJob denied({t.path(QStringLiteral("ok.bmp"))}, locked,
                          writeParameters(TargetFormat::Png, ColorChoice::Colors16M, 100));
        denied.run();
        QCOMPARE(denied.state(), core::Job::FinishedWithFailures);
        QVERIFY(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
        TempTree::chmod(locked, 0755);
    }
}

void TestImaging::resultNeverReplacesASource_data()
{
    // Beside x.bmp, x.PNG and y.png in one folder: how x.PNG, the target of x.bmp, is made
    // ("" a picture of its own, "hard" a hard link to y.png, "link" a symbolic link to y.png),
    // the sources in their order, and the entries that must stay exactly as they were.
    QTest::addColumn<QString>("xPng");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("later in the list") << "" << QStringList{"x.bmp", "x.PNG"} << QStringList{"x.PNG"};
    QTest::newRow("earlier in the list") << "" << QStringList{"x.PNG", "x.bmp"} << QStringList{"x.PNG"};
    QTest::newRow("hard link to a source")
        << "hard" << QStringList{"x.bmp", "y.png"} << QStringList{"x.PNG", "y.png"};
    QTest::newRow("a source that is a link")
        << "link" << QStringList{"x.bmp", "x.PNG"} << QStringList{"x.PNG", "y.png"};
    QTest::newRow("a source linked to the target")
        << "" << QStringList{"x.bmp", "s.png"} << QStringList{"x.PNG", "s.png"};
}

void TestImaging::resultNeverReplacesASource()
{
    QFETCH(QString, xPng);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, kept);
    TempTree t;
    QVERIFY(fixtures::colourful(40, 30).save(t.path(QStringLiteral("x.bmp")), "bmp"));
    QVERIFY(fixtures::colourful(12, 12).save(t.path(QStringLiteral("y.png")), "png"));
    const QString x = t.path(QStringLiteral("x.PNG"));
    // The hard link gives x.PNG the same inode and bytes as y.png.
    if (xPng == QLatin1String("hard"))
        QCOMPARE(::link(QFile::encodeName(t.path(QStringLiteral("y.png"))).constData(),
                        QFile::encodeName(x).constData()),
                 0);
    else if (xPng == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("y.png"), x));
    else
        QVERIFY(fixtures::colourful(20, 10).save(x, "png"));
    // s.png is a symbolic link to x.PNG in every row, and it is a source only in the last one.
    QVERIFY(QFile::link(QStringLiteral("x.PNG"), t.path(QStringLiteral("s.png"))));
    // Each kept entry by its inode (not replaced) and its bytes.
    auto snapshot = [&] {
        QStringList s;
        for (const QString &n : kept) {
            struct stat st;
            if (::lstat(QFile::encodeName(t.path(n)).constData(), &st) != 0)
                return QStringList{n + QStringLiteral(" is gone")};
            s << n + QLatin1Char(' ') + QString::number(st.st_ino) + QLatin1Char(' ') +
                     QString::fromLatin1(readAll(t.path(n)).toHex());
        }
        return s;
    };
    const QStringList before = snapshot();
    QStringList paths;
    for (const QString &n : sources)
        paths << t.path(n);
    ConvertJob job(paths, t.root(), writeParameters(TargetFormat::Png, ColorChoice::Colors16M, 100));
    job.setReplaceExisting(true); // as the command line: only a source is protected
    QStringList refused;
    // Only failures that come from hitting a source are recorded; other failures do not matter
    // here.
    job.setFailureHook([&](const ConvertQuestion &q) {
        if (q.targetIsSource)
            refused << core::fileNameOf(q.source) + QStringLiteral(": ") + q.reason;
    });
    job.run();
    QCOMPARE(snapshot(), before);
    // x.bmp is refused with a reason that names the file it would have replaced.
    QCOMPARE(refused, QStringList{QStringLiteral("x.bmp: ") + x +
                                  QStringLiteral(" is also a file of this conversion and is left as it is")});
    QCOMPARE(job.state(), core::Job::FinishedWithFailures);
}

void TestImaging::thumbnailEntryNames()
{
    // The freedesktop.org specification's own example.
    const ThumbnailCache cache(QStringLiteral("/cache/thumbnails"));
    // Size 100 picks the normal folder and 200 the large one. The entry name is the digest of the
    // file's URI, as the freedesktop.org thumbnail specification lays down.
    QCOMPARE(cache.entryPath(QStringLiteral("/home/jens/photos/me.png"), 100),
             QStringLiteral("/cache/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    QCOMPARE(cache.entryPath(QStringLiteral("/home/jens/photos/me.png"), 200),
             QStringLiteral("/cache/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    // A space, the UTF-8 bytes of ä and '#' are percent-encoded; the slashes stay.
    QCOMPARE(ThumbnailCache::fileUri(QStringLiteral("/a b/ä#.png")),
             QByteArray("file:///a%20b/%C3%A4%23.png"));
}

void TestImaging::thumbnailCache()
{
    TempTree t;
    const QString photo = t.path(QStringLiteral("photo.jpg"));
    QVERIFY(fixtures::colourful(800, 400).save(photo, "jpeg"));
    TempTree::setMTime(photo, 1600000000);
    const ThumbnailCache cache(t.path(QStringLiteral("cache/thumbnails")));

    // An 800x400 picture into the 128-pixel normal size keeps its 2:1 shape and comes out as
    // 128x64.
    Thumbnail th = cache.thumbnail(photo, 100);
    QVERIFY(th.ok());
    QVERIFY(!th.fromCache);
    QCOMPARE(th.image.size(), QSize(128, 64));
    QCOMPARE(th.entryPath, cache.entryPath(photo, 100));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(th.entryPath).constData(), &st), 0);
    // The entry is readable only by its owner, and the folder it was made in is 0700.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(QFile::encodeName(t.path(QStringLiteral("cache/thumbnails/normal"))).constData(), &st),
             0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    {
        const QImage entry(th.entryPath);
        // The entry carries the source's URI and modification time as PNG text. These let a later
        // call tell whether the entry still matches the file.
        QCOMPARE(entry.text(QStringLiteral("Thumb::URI")),
                 QString::fromLatin1(ThumbnailCache::fileUri(photo)));
        QCOMPARE(entry.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1600000000"));
    }

    // The same file with the same time is answered from the entry.
    th = cache.thumbnail(photo, 100);
    QVERIFY(th.fromCache);
    QCOMPARE(th.image.size(), QSize(128, 64));

    // A changed file makes its entry stale: made anew, with the new time.
    QVERIFY(fixtures::colourful(300, 600).save(photo, "jpeg"));
    TempTree::setMTime(photo, 1700000000);
    th = cache.thumbnail(photo, 100);
    QVERIFY(!th.fromCache);
    // The new picture is 300x600, so the 128 bound gives 64x128. At size 200 the 256 bound gives
    // 128x256.
    QCOMPARE(th.image.size(), QSize(64, 128));
    QCOMPARE(QImage(th.entryPath).text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));

    th = cache.thumbnail(photo, 200);
    QCOMPARE(th.image.size(), QSize(128, 256));
    QVERIFY(th.entryPath.contains(QLatin1String("/large/")));
    // No temporaries left beside the entries.
    QCOMPARE(
        QDir(t.path(QStringLiteral("cache/thumbnails/normal"))).entryList(QDir::Files | QDir::Hidden).size(),
        1);

    // A file that is no picture gets no entry.
    const QString text = t.file(QStringLiteral("text.jpg"), 0, "words");
    // The failure leaves no entry behind, so a later call tries again rather than finding a broken
    // one.
    QVERIFY(!cache.thumbnail(text, 100).ok());
    QVERIFY(!QFileInfo::exists(cache.entryPath(text, 100)));
}

QTEST_MAIN(TestImaging)
#include "test_imaging.moc"
