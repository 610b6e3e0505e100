// The treemap layout's invariants over a table of trees: tiles inside their parent, siblings
// apart, areas in proportion to sizes, squarer than slice-and-dice, small items gathered.
#include "foldersize/engine/treemaplayout.h"
#include "foldersize/engine/treemapshading.h"

#include <QtTest>
#include <algorithm>
#include <random>

using namespace foldersize;

namespace {

using Tree = std::vector<TreemapItem>;

// A root folder holding files of the given sizes.
Tree flat(const std::vector<quint64> &sizes)
{
    Tree t(1);
    t[0].folder = true;
    t[0].firstChild = 1;
    t[0].childCount = qint32(sizes.size());
    for (quint64 s : sizes) {
        TreemapItem f;
        f.bytes = s;
        t.push_back(f);
        t[0].bytes += s;
    }
    return t;
}

// root: [a: 5 files of 100..500, 700, b: 3 files of 1000, file 50]
Tree nested()
{
    Tree t(4);
    t[0] = {0, 1, 3, true};
    t[1] = {0, 4, 5, true};
    t[2] = {700, 0, 0, false};
    t[3] = {0, 9, 3, true};
    for (int i = 0; i < 5; ++i)
        t.push_back({quint64(100 * (i + 1)), 0, 0, false});
    for (int i = 0; i < 3; ++i)
        t.push_back({1000, 0, 0, false});
    t[1].bytes = 1500;
    t[3].bytes = 3000;
    t[0].bytes = 1500 + 700 + 3000;
    return t;
}

bool inside(const QRectF &inner, const QRectF &outer)
{
    const double e = 1e-6 * std::max(1.0, outer.width() + outer.height());
    return inner.left() >= outer.left() - e && inner.top() >= outer.top() - e &&
           inner.right() <= outer.right() + e && inner.bottom() <= outer.bottom() + e;
}

std::vector<qint32> childTiles(const std::vector<TreemapTile> &tiles, qint32 parent)
{
    std::vector<qint32> c;
    for (qint32 j = parent + 1; j < tiles[size_t(parent)].end; j = tiles[size_t(j)].end)
        c.push_back(j);
    return c;
}

// The worst aspect ratio slice-and-dice would give the same areas: strips across the
// shorter side of the parent.
double sliceAndDiceWorst(const QRectF &parent, const std::vector<double> &areas)
{
    const double side = std::min(parent.width(), parent.height());
    double worst = 0;
    for (double a : areas) {
        const double thick = a / side;
        worst = std::max(worst, std::max(thick / side, side / thick));
    }
    return worst;
}

} // namespace

class TestTreemapLayout : public QObject
{
    Q_OBJECT
private slots:
    void invariants_data()
    {
        QTest::addColumn<Tree>("tree");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("tiles"); // expected number of tiles, -1 for any
        // In 6x4 px no item reaches the 3 px minimum: one rest tile. Scaled up, all do.
        QTest::newRow("paper example") << flat({6, 6, 4, 3, 2, 2, 1}) << QRectF(0, 0, 6, 4) << 2;
        QTest::newRow("paper example scaled") << flat({6, 6, 4, 3, 2, 2, 1}) << QRectF(10, 20, 600, 400) << 8;
        QTest::newRow("single child") << flat({42}) << QRectF(0, 0, 300, 200) << 2;
        QTest::newRow("equal sizes") << flat(std::vector<quint64>(25, 7)) << QRectF(0, 0, 500, 500) << 26;
        QTest::newRow("1 px rect") << flat({5, 5, 5}) << QRectF(0, 0, 1, 0.5) << 1;
        const quint64 big = (quint64(1) << 63) - 1;
        QTest::newRow("near 2^63") << flat({big, big, big / 2, 1000}) << QRectF(0, 0, 800, 600) << -1;
        QTest::newRow("zero sizes") << flat({0, 10, 0, 20, 0}) << QRectF(0, 0, 100, 100) << 3;
        QTest::newRow("all zero") << flat({0, 0}) << QRectF(0, 0, 100, 100) << 0;
        QTest::newRow("nested") << nested() << QRectF(0, 0, 640, 480) << 12;
        std::vector<quint64> many(100000);
        std::mt19937_64 rng(7);
        for (auto &s : many)
            s = rng() % 4096;
        many[123] = quint64(1) << 40; // one huge file among them
        many[4567] = quint64(1) << 36;
        QTest::newRow("100000 siblings") << flat(many) << QRectF(0, 0, 1920, 1080) << -1;
    }
    void invariants()
    {
        QFETCH(Tree, tree);
        QFETCH(QRectF, rect);
        QFETCH(int, tiles);
        const std::vector<TreemapTile> t = layoutTreemap(tree, rect);
        if (tiles >= 0)
            QCOMPARE(int(t.size()), tiles);
        if (t.empty())
            return;
        QCOMPARE(t[0].rect, rect);
        QCOMPARE(t[0].end, qint32(t.size()));
        for (qint32 p = 0; p < qint32(t.size()); ++p) {
            const TreemapTile &parent = t[size_t(p)];
            const std::vector<qint32> kids = childTiles(t, p);
            if (kids.empty())
                continue;
            QCOMPARE(parent.kind, TileKind::Folder);
            const TreemapItem &folder = tree[size_t(parent.item)];
            double sum = 0;
            qint64 covered = 0, nonzero = 0;
            for (qint32 c = folder.firstChild; c < folder.firstChild + folder.childCount; ++c) {
                sum += double(tree[size_t(c)].bytes);
                nonzero += tree[size_t(c)].bytes > 0;
            }
            const double area = parent.rect.width() * parent.rect.height();
            std::vector<double> areas;
            double tileSum = 0;
            for (qint32 k : kids) {
                const TreemapTile &c = t[size_t(k)];
                QVERIFY2(inside(c.rect, parent.rect), qPrintable(QString::number(k)));
                QCOMPARE(c.depth, parent.depth + 1);
                QVERIFY(c.bytes > 0);
                QVERIFY(c.rect.width() >= 0 && c.rect.height() >= 0);
                const double a = c.rect.width() * c.rect.height();
                // Area in proportion to size.
                QVERIFY2(std::abs(a / area - double(c.bytes) / sum) < 1e-6,
                         qPrintable(QStringLiteral("tile %1: %2 of %3").arg(k).arg(a).arg(area)));
                if (c.kind == TileKind::Rest) {
                    QCOMPARE(c.item, parent.item);
                    covered += c.count;
                } else {
                    QVERIFY(a >= 9 - 1e-6); // only the rest may be under the minimum tile
                    ++covered;
                }
                areas.push_back(a);
                tileSum += double(c.bytes);
            }
            QCOMPARE(covered, nonzero);
            QVERIFY(std::abs(tileSum - sum) <= sum * 1e-9);
            // Siblings do not overlap: sorted by left edge, each is checked against those
            // starting before its right edge.
            std::vector<qint32> byLeft = kids;
            std::sort(byLeft.begin(), byLeft.end(), [&](qint32 a, qint32 b) {
                return t[size_t(a)].rect.left() < t[size_t(b)].rect.left();
            });
            const double e = 1e-6 * (parent.rect.width() + parent.rect.height());
            for (size_t i = 0; i < byLeft.size(); ++i) {
                const QRectF &a = t[size_t(byLeft[i])].rect;
                for (size_t j = i + 1; j < byLeft.size() && t[size_t(byLeft[j])].rect.left() < a.right() - e;
                     ++j) {
                    const QRectF &b = t[size_t(byLeft[j])].rect;
                    const bool apart = b.top() >= a.bottom() - e || a.top() >= b.bottom() - e;
                    QVERIFY2(apart, qPrintable(QStringLiteral("%1 and %2").arg(byLeft[i]).arg(byLeft[j])));
                }
            }
            QVERIFY(worstAspectRatio(t, p) <= sliceAndDiceWorst(parent.rect, areas) + 1e-9);
        }
    }

    void paperExample()
    {
        // The paper's worked example ends with the rows {6,6}, {4,3}, {2,2,1}... of which the
        // worst ratio is well under 3; slice-and-dice gives 16.
        const auto t = layoutTreemap(flat({6, 6, 4, 3, 2, 2, 1}), QRectF(0, 0, 6, 4), {0.0});
        QCOMPARE(int(t.size()), 8);
        QVERIFY(worstAspectRatio(t, 0) < 3.0);
        QCOMPARE(t[1].rect, QRectF(0, 0, 3, 2)); // the first 6 stands at the top left
        QCOMPARE(t[2].rect, QRectF(0, 2, 3, 2));
    }

    void smallItemsGathered()
    {
        // One big file and 100,000 one-byte files: the small ones become one rest tile.
        std::vector<quint64> sizes(100001, 1);
        sizes[0] = 100000;
        const auto t = layoutTreemap(flat(sizes), QRectF(0, 0, 100, 100));
        QCOMPARE(int(t.size()), 3);
        const auto rest =
            std::find_if(t.begin(), t.end(), [](const TreemapTile &x) { return x.kind == TileKind::Rest; });
        QVERIFY(rest != t.end());
        QCOMPARE(rest->count, qint64(100000));
        QCOMPARE(rest->bytes, quint64(100000));
        QVERIFY(std::abs(rest->rect.width() * rest->rect.height() - 5000) < 1e-6);
    }

    void pointLookup()
    {
        const Tree tree = nested();
        const auto t = layoutTreemap(tree, QRectF(0, 0, 640, 480));
        for (qint32 i = 1; i < qint32(t.size()); ++i) {
            if (t[size_t(i)].end == i + 1) // a leaf: its centre finds it
                QCOMPARE(tileAt(t, t[size_t(i)].rect.center()), i);
        }
        QCOMPARE(tileAt(t, QPointF(-1, 5)), -1);
        QCOMPARE(tileAt(t, QPointF(640, 5)), -1); // the right edge is outside
        QCOMPARE(tileAt(t, QPointF(0, 0)) > 0, true);
        QCOMPARE(tileAt({}, QPointF(0, 0)), -1);
    }

    // Categories come from the MIME database by name alone.
    void fileTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("category");
        const auto row = [](const char *name, FileCategory c) {
            QTest::newRow(name) << QString::fromUtf8(name) << int(c);
        };
        row("photo.jpg", FileCategory::Pictures);
        row("PHOTO.PNG", FileCategory::Pictures);
        row("film.mkv", FileCategory::Video);
        row("song.mp3", FileCategory::Audio);
        row("paper.pdf", FileCategory::Documents);
        row("sheet.ods", FileCategory::Documents);
        row("letter.docx", FileCategory::Documents);
        row("backup.tar.gz", FileCategory::Archives);
        row("bundle.zip", FileCategory::Archives);
        row("main.cpp", FileCategory::CodeText);
        row("notes.txt", FileCategory::CodeText);
        row("libfoo.so", FileCategory::Programs);
        row("setup.exe", FileCategory::Programs);
        row("blob.qqqzzz", FileCategory::Other);
    }
    void fileTypes()
    {
        QFETCH(QString, name);
        QFETCH(int, category);
        QCOMPARE(int(categoryOfName(name)), category);
    }

    // Every pixel belongs to one leaf: flat colours cover the picture in proportion to the
    // areas, cushions are lit from the upper left, and a stale generation stops the work.
    void shading()
    {
        const auto tiles = layoutTreemap(flat({3000, 1000}), QRectF(0, 0, 200, 100));
        QCOMPARE(int(tiles.size()), 3);
        const std::vector<QRgb> colours{qRgb(0, 0, 0), qRgb(200, 0, 0), qRgb(0, 0, 200)};
        QImage image(200, 100, QImage::Format_RGB32);
        QVERIFY(shadeTreemap(image, tiles, colours, {false, 2}));
        int reds = 0, blues = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const QRgb p = image.pixel(x, y);
                reds += qRed(p) > 0 && qBlue(p) == 0;
                blues += qBlue(p) > 0 && qRed(p) == 0;
            }
        QCOMPARE(reds + blues, 200 * 100);
        QCOMPARE(reds, 15000);

        QVERIFY(shadeTreemap(image, tiles, colours, {true, 2}));
        const QRect red = tiles[1].rect.toRect();
        QVERIFY(qRed(image.pixel(red.center())) > qRed(image.pixel(red.right() - 1, red.bottom() - 1)));
        QVERIFY(qRed(image.pixel(red.left() + 5, red.top() + 5)) >
                qRed(image.pixel(red.right() - 5, red.bottom() - 5)));

        std::atomic<quint64> generation{2};
        QVERIFY(!shadeTreemap(image, tiles, colours, {true, 2}, &generation, 1));
    }
};

QTEST_APPLESS_MAIN(TestTreemapLayout)
#include "test_treemaplayout.moc"
