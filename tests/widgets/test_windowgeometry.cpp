// Window placement across screens, cascades that keep windows usable, and the tree|list
// proportion of a narrow explorer window.
#include "widgets/panesplitter.h"
#include "widgets/windowgeometry.h"

#include <QLabel>
#include <QTest>

using widgets::cascadeRects;
using widgets::placeOnScreens;

// Moves the handle as a drag by the user does.
struct Splitter : widgets::PaneSplitter
{
    using PaneSplitter::PaneSplitter;
    using QSplitter::moveSplitter;
};

// Runs data-driven checks of placeOnScreens and cascadeRects, and a shown-window check of how
// PaneSplitter shares width between its two panes.
class TestWindowGeometry : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("hasPosition");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");

        // Centring cases come out as the primary's free space halved and truncated: 1000x700 gives
        // (1920-1000)/2 = 460 and (1050-700)/2 = 175, while 635x418 gives 642.5, read as 642.
        const QRect primary(0, 0, 1920, 1050);
        const QRect right(1920, 0, 2560, 1410);  // a second monitor to the right
        const QRect left(-1280, 200, 1280, 994); // and one to the left, lower
        QTest::newRow("on primary stays")
            << QRect(100, 80, 800, 600) << true << QList<QRect>{primary} << QRect(100, 80, 800, 600);
        QTest::newRow("on second monitor stays")
            << QRect(2400, 300, 1000, 700) << true << QList<QRect>{primary, right}
            << QRect(2400, 300, 1000, 700);
        QTest::newRow("on a monitor left of the primary stays")
            << QRect(-1200, 260, 900, 600) << true << QList<QRect>{primary, left}
            << QRect(-1200, 260, 900, 600);
        QTest::newRow("second monitor gone: centred on primary")
            << QRect(2400, 300, 1000, 700) << true << QList<QRect>{primary} << QRect(460, 175, 1000, 700);
        // The frame covers only a 20x10 corner of the primary, which the expected result treats as
        // off screen.
        QTest::newRow("only a corner of the frame on screen: centred")
            << QRect(1900, 1040, 800, 600) << true << QList<QRect>{primary} << QRect(560, 225, 800, 600);
        // The frame still overlaps the screen, but with its top at -500 the title bar cannot be
        // reached, so it is centred anyway.
        QTest::newRow("title bar above the screen: centred")
            << QRect(200, -500, 800, 600) << true << QList<QRect>{primary} << QRect(560, 225, 800, 600);
        QTest::newRow("spanning two screens stays")
            << QRect(1700, 100, 1000, 700) << true << QList<QRect>{primary, right}
            << QRect(1700, 100, 1000, 700);
        // The frame lies mostly on the right monitor and is bigger than it, so the expected result
        // is exactly that monitor's rectangle.
        QTest::newRow("larger than its screen: shrunk to fit it")
            << QRect(2000, 50, 3000, 2000) << true << QList<QRect>{primary, right}
            << QRect(1920, 0, 2560, 1410);
        // With no saved position the saved origin is ignored and the frame is centred on the first
        // screen in the list.
        QTest::newRow("no saved position: centred")
            << QRect(0, 0, 635, 418) << false << QList<QRect>{primary, right} << QRect(642, 316, 635, 418);
    }

    void placement()
    {
        QFETCH(QRect, saved);
        QFETCH(bool, hasPosition);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // Each row compares the whole rectangle, so the position and the size must both match.
        QCOMPARE(placeOnScreens(saved, hasPosition, screens), expected);
    }

    void cascade_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("count");
        QTest::newRow("roomy") << QRect(0, 0, 1200, 800) << 4;
        QTest::newRow("small area") << QRect(0, 0, 500, 320) << 4;
        // The area is below the minimum in both directions, so the checks below expect every
        // window to be clipped to 300x200.
        QTest::newRow("smaller than the minimum") << QRect(0, 0, 300, 200) << 4;
        QTest::newRow("one") << QRect(0, 0, 900, 600) << 1;
    }

    void cascade()
    {
        QFETCH(QRect, area);
        QFETCH(int, count);
        const QSize minimum(360, 260);
        // 26 is the diagonal step between windows; the offset check below uses the same value.
        const QList<QRect> r = cascadeRects(area, count, 26, minimum);
        QCOMPARE(r.size(), count);
        for (int i = 0; i < count; ++i) {
            QVERIFY2(area.contains(r[i]), qPrintable(QStringLiteral("window %1 leaves the area").arg(i)));
            // Every window must share the first window's width, raised to the minimum unless the
            // area is narrower than that.
            QCOMPARE(r[i].width(), std::min(area.width(), std::max(minimum.width(), r[0].width())));
            QVERIFY(r[i].width() >= std::min(area.width(), minimum.width()));
            QVERIFY(r[i].height() >= std::min(area.height(), minimum.height()));
        }
        // Each title bar stays visible where there is room for steps.
        if (count > 1 && area.width() >= minimum.width() + 26 * (count - 1) &&
            area.height() >= minimum.height() + 26 * (count - 1))
            for (int i = 1; i < count; ++i)
                QCOMPARE(r[i].topLeft() - r[i - 1].topLeft(), QPoint(26, 26));
    }

    void paneSplitterSharesNarrowWindows()
    {
        QWidget top;
        top.resize(1000, 400);
        auto *split = new Splitter(&top);
        new QLabel(QStringLiteral("tree"), split);
        new QLabel(QStringLiteral("list"), split);
        // A proportion of about 0.30 applies when the window is too narrow for 215; at 240 it
        // leaves the list well over twice the tree's share.
        split->setFirstPaneWidth(215, 215.0 / 710);
        top.show();
        // Sizes are read only once the window is exposed, so the splitter has laid out its panes.
        QVERIFY(QTest::qWaitForWindowExposed(&top));

        split->setGeometry(0, 0, 1000, 400); // wide: the tree keeps its width
        QCOMPARE(split->sizes().at(0), 215);
        split->setGeometry(0, 0, 240, 400); // narrow: shared in proportion, the list keeps most
        const QList<int> narrow = split->sizes();
        QVERIFY2(narrow.at(1) > 2 * narrow.at(0),
                 qPrintable(QStringLiteral("%1|%2").arg(narrow[0]).arg(narrow[1])));
        split->setGeometry(0, 0, 1000, 400); // wide again: back to the chosen width
        QCOMPARE(split->sizes().at(0), 215);

        // A width the user drags to is the new choice.
        split->setGeometry(0, 0, 800, 400);
        // Moving handle 1 to x = 300 sets the tree to 300, as a drag would; the next resize must
        // keep that width instead of returning to 215.
        split->moveSplitter(300, 1);
        split->setGeometry(0, 0, 900, 400);
        QCOMPARE(split->sizes().at(0), 300);
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "test_windowgeometry.moc"
