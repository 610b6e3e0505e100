// quorvane-cli treemap run as a process: its tiles checked against the sizes `find` reports,
// its picture with ImageMagick's identify.
#include "byteargs.h"
#include "core/text/percentencoding.h"
#include "tempfixture.h"

#include <QtTest>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// Holds what one run of the CLI left behind: its exit code and everything it wrote to standard
// output and to standard error.
struct Result
{
    int code;
    QByteArray out;
    QByteArray err;
};

// Starts the binary with the treemap subcommand before the given byte arguments. It waits up to
// two minutes, then reads the exit code and both streams.
Result runCli(const QList<QByteArray> &args)
{
    QProcess p;
    startWithByteArgs(p, QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"), QStringLiteral(" treemap"), args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// One row of the tiles table: nesting depth, tile kind ("folder", "file" or "rest"), byte total,
// rectangle in picture pixels, and the raw path bytes.
struct Tile
{
    int depth;
    QByteArray kind;
    quint64 bytes;
    QRectF rect;
    QByteArray path;
};

// Rows without exactly eight tab-separated fields are skipped, which includes the empty piece
// after the final newline. The path column is percent-decoded, so a name that is not UTF-8 comes
// back byte for byte.
std::vector<Tile> parseTiles(const QByteArray &tsv)
{
    std::vector<Tile> tiles;
    const QList<QByteArray> lines = tsv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() != 8)
            continue;
        tiles.push_back({f[0].toInt(), f[1], f[2].toULongLong(),
                         QRectF(f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble()),
                         core::percentDecode(f[7])});
    }
    return tiles;
}

// Builds the reference sizes. `find` ends each entry with a NUL, so paths with spaces or any other
// byte except NUL survive the split. The size has no space, so the first space divides it from the
// path: "150000 /x/odd name" gives the key "/x/odd name" and the value 150000. Empty files are
// included with size 0.
std::map<QByteArray, quint64> findSizes(const QString &root)
{
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-printf"), QStringLiteral("%s %p\\0")});
    find.waitForFinished(60000);
    std::map<QByteArray, quint64> sizes;
    for (const QByteArray &line : find.readAllStandardOutput().split('\0'))
        if (!line.isEmpty())
            sizes[line.mid(line.indexOf(' ') + 1)] = line.left(line.indexOf(' ')).toULongLong();
    return sizes;
}

} // namespace

class TestTreemapCli : public QObject
{
    Q_OBJECT
private slots:
    // Usage errors are expected to exit with 2. A folder that cannot be read exits with 1. In
    // "0x10" the width is zero.
    void exitCodes_data()
    {
        QTest::addColumn<QList<QByteArray>>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no folder") << QList<QByteArray>{} << 2;
        QTest::newRow("two folders") << QList<QByteArray>{"/tmp", "/tmp"} << 2;
        QTest::newRow("bad size") << QList<QByteArray>{"--size", "800", "/tmp"} << 2;
        QTest::newRow("zero size") << QList<QByteArray>{"--size", "0x10", "/tmp"} << 2;
        QTest::newRow("png without file") << QList<QByteArray>{"/tmp", "--png"} << 2;
        QTest::newRow("missing folder") << QList<QByteArray>{"/nonexistent/folder"} << 1;
    }
    // Every failing run must keep standard output empty and explain itself on standard error.
    void exitCodes()
    {
        QFETCH(QList<QByteArray>, args);
        QFETCH(int, code);
        const Result r = runCli(args);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }

    // The tiles of a small tree: file areas in proportion to the sizes `find` gives, tiles
    // inside the bounds and their parents, siblings apart, the biggest file the biggest tile;
    // a name that is not UTF-8 keeps its bytes. The picture has the size asked for.
    void tilesMatchFind()
    {
        TempTree t;
        t.file(QStringLiteral("top/photos/big.jpg"), 300000);
        t.file(QStringLiteral("top/photos/small.png"), 40000);
        t.file(QStringLiteral("top/docs/report.pdf"), 120000);
        t.file(QStringLiteral("top/docs/notes.txt"), 9000);
        t.file(QStringLiteral("top/music.mp3"), 200000);
        t.file(QStringLiteral("top/empty.bin"), 0);
        for (int i = 0; i < 40; ++i)
            t.file(QStringLiteral("top/many/f%1").arg(i), 10 + i);
        // The odd name is made from bytes with the system call, because a QString path could not
        // hold bytes that are not UTF-8.
        const QByteArray top = QFile::encodeName(t.path(QStringLiteral("top")));
        const QByteArray odd = top + "/odd\xff\xfe name";
        {
            const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            // Truncating gives the file a size of 150000 without writing any data.
            QVERIFY(::ftruncate(fd, 150000) == 0);
            ::close(fd);
        }
        // Sums every file `find` sees, including the zero-byte one, so it can be compared with the
        // root tile's byte count.
        const auto sizes = findSizes(t.path(QStringLiteral("top")));
        quint64 total = 0;
        for (const auto &[path, size] : sizes)
            total += size;

        const QByteArray tsvPath = QFile::encodeName(t.path(QStringLiteral("tiles.tsv")));
        const QByteArray pngPath = QFile::encodeName(t.path(QStringLiteral("map.png")));
        // The tiles go to a file and the picture to a PNG, so nothing may appear on standard
        // output.
        const Result r = runCli({"--size", "640x480", "--tiles", tsvPath, "--png", pngPath, top});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.isEmpty());
        QFile tsv(QFile::decodeName(tsvPath));
        QVERIFY(tsv.open(QIODevice::ReadOnly));
        const std::vector<Tile> tiles = parseTiles(tsv.readAll());
        QVERIFY(!tiles.empty());
        QCOMPARE(tiles[0].kind, QByteArray("folder"));
        QCOMPARE(tiles[0].path, top);
        QCOMPARE(tiles[0].bytes, total);

        const QRectF bounds(0, 0, 640, 480);
        // Rectangles shrunk or grown by this margin absorb rounding to three decimals.
        const double e = 0.002;      // the coordinates have three decimals
        std::vector<size_t> parents; // the path from the root to the current tile
        std::map<QByteArray, double> fileAreas;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const Tile &tile = tiles[i];
            // Shrinking first lets a tile stick out of the picture by up to the rounding margin
            // without failing.
            QVERIFY(tile.rect.adjusted(e, e, -e, -e).intersected(bounds) == tile.rect.adjusted(e, e, -e, -e));
            // Tiles arrive parent before child, each with a depth. Popping the stack down to the
            // tile's depth leaves its parent on top: a depth-2 tile after a depth-3 one pops four
            // entries to two.
            while (parents.size() > size_t(tile.depth))
                parents.pop_back();
            if (!parents.empty()) {
                const QRectF &p = tiles[parents.back()].rect;
                QVERIFY(p.adjusted(-e, -e, e, e).contains(tile.rect));
                // Apart from every earlier sibling.
                for (size_t j = parents.back() + 1; j < i; ++j)
                    if (tiles[j].depth == tile.depth)
                        QVERIFY2(tiles[j]
                                     .rect.adjusted(e, e, -e, -e)
                                     .intersected(tile.rect.adjusted(e, e, -e, -e))
                                     .isEmpty(),
                                 tile.path.constData());
            }
            parents.push_back(i);
            const double area = tile.rect.width() * tile.rect.height();
            // The tile's share of the picture must match its share of the bytes within 1e-4. For
            // big.jpg that share is 300000 divided by the total.
            QVERIFY(std::abs(area / (640.0 * 480.0) - double(tile.bytes) / double(total)) < 1e-4);
            if (tile.kind == "file") {
                // Each file tile must name a path `find` listed and carry exactly its size.
                QVERIFY2(sizes.count(tile.path), tile.path.constData());
                QCOMPARE(tile.bytes, sizes.at(tile.path));
                fileAreas[tile.path] = area;
            }
        }
        QVERIFY(fileAreas.count(odd));
        // The empty file's path must have no file tile.
        QVERIFY(!fileAreas.count(top + "/empty.bin")); // no tile for an empty file
        const auto biggest =
            std::max_element(fileAreas.begin(), fileAreas.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; });
        // big.jpg at 300000 bytes outweighs music.mp3 at 200000 and the odd file at 150000, so its
        // tile must be the largest.
        QCOMPARE(biggest->first, top + "/photos/big.jpg");
        // The 40 small files that cannot reach the minimum tile form one rest tile.
        const auto rest =
            std::find_if(tiles.begin(), tiles.end(), [&](const Tile &x) { return x.kind == "rest"; });
        QVERIFY(rest != tiles.end());
        // The rest tile takes the path of the folder whose children it gathers.
        QCOMPARE(rest->path, top + "/many");

        QProcess identify;
        identify.start(QStringLiteral("identify"),
                       {QStringLiteral("-format"), QStringLiteral("%m %w %h"), QFile::decodeName(pngPath)});
        // ImageMagick reports format, width and height, which must match the requested 640x480.
        QVERIFY(identify.waitForFinished(60000));
        QCOMPARE(identify.readAllStandardOutput().trimmed(), QByteArray("PNG 640 480"));
    }

    // A device or pipe is written to as it is, never replaced by a file (as root, a rename
    // over /dev/stdout or /dev/null would succeed).
    void tilesToStandardOutput()
    {
        TempTree t;
        t.file(QStringLiteral("d/a"), 10);
        // Tiles are written to /dev/stdout, so they must arrive in the captured output with no
        // error text.
        const Result r = runCli({"--tiles", "/dev/stdout", QFile::encodeName(t.path(QStringLiteral("d")))});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        QVERIFY(r.out.startsWith("depth\tkind\tbytes\tx\ty\tw\th\tpath\n"));
        // The header is skipped, leaving two rows: the folder d and its file a.
        QCOMPARE(parseTiles(r.out).size(), size_t(2));
    }

    // 100,000 empty files beside one that is not: one tile for that file, none for the rest.
    void manyEmptyFiles()
    {
        TempTree t;
        const QByteArray dir = QFile::encodeName(t.dir(QStringLiteral("many")));
        // Empty files are created with the bare system call, one per name.
        for (int i = 0; i < 100000; ++i) {
            const QByteArray name = dir + "/e" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        t.file(QStringLiteral("many/full"), 1000);
        // Without --tiles the table goes to standard output, where the next line reads it.
        const Result r = runCli({"--size", "100x100", dir});
        QCOMPARE(r.code, 0);
        const std::vector<Tile> tiles = parseTiles(r.out);
        QCOMPARE(int(tiles.size()), 2);
        QCOMPARE(tiles[1].path, dir + "/full");
        // A single non-empty file takes its folder's whole area, so its rectangle equals the full
        // 100x100 picture exactly.
        QCOMPARE(tiles[1].rect, QRectF(0, 0, 100, 100));
    }
};

QTEST_GUILESS_MAIN(TestTreemapCli)
#include "test_treemap_cli.moc"
