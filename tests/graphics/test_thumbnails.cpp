// The thumbnails window driven offscreen: the gate, which pictures are shown, caption cutting,
// thumbnails from the shared cache, the size boxes, and Delete through the trash.
#include "core/text/utility.h"
#include "fileops/ui/progressdialog.h"
#include "graphics/engine/thumbnailcache.h"
#include "graphics/ui/pictureview.h"
#include "graphics/ui/thumbnailgrid.h"
#include "graphics/ui/thumbnailwindow.h"
#include "picturefixtures.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

using graphics::ThumbnailGrid;

// Each test builds its own temporary tree and window; what can carry from one test to the next is
// the shared thumbnail cache and the stored size boxes, which sizeBoxes relies on when it opens a
// second window.
class TestThumbnails : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points the standard locations at test folders, so the settings and the thumbnail
    // cache written here stay apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Resets the answerer after every test, so a lambda holding the locals of a finished test is
    // never called again.
    void cleanup() { widgets::setMessageBoxAnswerer({}); }

    void gate_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << 0 << "You must select at least one graphic file to view";
        // 0 and 501 sit just outside the accepted range of 1 to 500, so each row checks one edge
        // of the gate.
        QTest::newRow("501") << 501 << "Too many graphics selected - \nmaximum number of thumbnails is 500";
    }
    void gate()
    {
        QFETCH(int, selected);
        QFETCH(QString, message);
        QStringList shown;
        // Records caption and message together and answers OK, so the comparison below also proves
        // that exactly one box appeared.
        widgets::setMessageBoxAnswerer([&](const QString &m, const QString &caption, int) {
            shown << caption + QLatin1Char('|') + m;
            return int(core::IdOk);
        });
        QStringList selection;
        // The paths do not exist; the expected refusal rests only on how many there are.
        for (int i = 0; i < selected; ++i)
            selection << QStringLiteral("/nowhere/%1.png").arg(i);
        QVERIFY(!ThumbnailWindow::execute(QStringLiteral("/nowhere"), selection, nullptr));
        QCOMPARE(shown, QStringList{QStringLiteral("Error|") + message});
    }

    void picturesByContent()
    {
        TempTree t;
        // Each entry is one case: a picture name over text, one format's data under another
        // format's extension, a folder with a picture name, a plain text file, and an upper-case
        // extension.
        const QImage img = fixtures::colourful(20, 20);
        t.file(QStringLiteral("photo.jpg"), 0, "a text file");
        QVERIFY(img.save(t.path(QStringLiteral("pic.gif")), "bmp"));
        QVERIFY(img.save(t.path(QStringLiteral("good.png")), "png"));
        t.dir(QStringLiteral("folder.png"));
        t.file(QStringLiteral("notes.txt"), 0, "words");
        QVERIFY(img.save(t.path(QStringLiteral("real.JPG")), "jpeg"));
        QStringList selection;
        for (const char *n : {"photo.jpg", "pic.gif", "good.png", "folder.png", "notes.txt", "real.JPG"})
            selection << t.path(QLatin1String(n));
        // Only good.png and real.JPG are expected, in the order they were selected.
        QCOMPARE(ThumbnailWindow::picturesOf(selection),
                 QStringList({t.path(QStringLiteral("good.png")), t.path(QStringLiteral("real.JPG"))}));
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::newRow("short") << "a.png" << 100;
        QTest::newRow("long, 100 wide") << "a_rather_long_file_name_for_a_holiday_picture.jpeg" << 100;
        QTest::newRow("long, 200 wide")
            << "a_rather_long_file_name_for_a_holiday_picture_of_the_sea.jpeg" << 200;
        // A shorter name at a narrow width, so the cut happens on a name that fits at 100.
        QTest::newRow("long, 50 wide") << "wide_name.png" << 50;
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        const QFontMetrics fm(ThumbnailGrid::captionFont());
        // The limit is width - 5: at width 100 the caption must measure under 95 pixels.
        const QString text = ThumbnailGrid::caption(name, fm, width);
        // Cut at the end, no ellipsis, narrower than width - 5, and no shorter than needed.
        QVERIFY(name.startsWith(text));
        QVERIFY(fm.horizontalAdvance(text) < width - 5);
        // Adding one more character would reach the limit, so the caption is the longest prefix
        // that fits.
        if (text != name)
            QVERIFY(fm.horizontalAdvance(name.left(text.size() + 1)) >= width - 5);
        else
            QVERIFY(fm.horizontalAdvance(name) < width - 5);
    }

    void windowShowsDeletesAndCaches()
    {
        TempTree t;
        QStringList selection;
        for (const char *n : {"a.png", "b.jpg", "c.png", "d.png"}) {
            const QString p = t.path(QLatin1String(n));
            QVERIFY(fixtures::colourful(300, 200).save(p));
            selection << p;
        }
        // The file begins like a PNG but holds no picture, so the window must drop it.
        t.file(QStringLiteral("broken.png"), 0, "\x89PNG\r\n\x1a\n broken");
        // Put second so its removal shifts b.jpg to index 1, which the Delete steps below rely on.
        selection.insert(1, t.path(QStringLiteral("broken.png")));

        int confirmations = 0;
        int answer = core::IdNo;
        widgets::setMessageBoxAnswerer([&](const QString &, const QString &, int) {
            ++confirmations;
            return answer;
        });
        ThumbnailWindow w(t.root(), selection, nullptr, fileops::progressJobRunner(nullptr, nullptr));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Waits until no thumbnail is still being made before counting, so the count is final.
        QTRY_COMPARE(w.pendingThumbnails(), 0);
        // The picture that cannot be read is dropped; the first is chosen and shown large.
        QTRY_COMPARE(w.ImageM1->count(), 4);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY(!w.ImageM1->item(i).thumbnail.isNull());
        QCOMPARE(w.ImageM1->selected(), 0);
        QCOMPARE(w.Status1->currentMessage(), QStringLiteral(" a.png"));
        QTRY_VERIFY(w.Image1->hasPicture());
        // Kept in the shared cache, in the normal size.
        const graphics::ThumbnailCache cache;
        // 100 is the default thumbnail size, as sizeBoxes shows before OK is pressed.
        QVERIFY(QFileInfo::exists(cache.entryPath(t.path(QStringLiteral("a.png")), 100)));

        // Delete declined: nothing changes.
        w.ImageM1->select(1);
        // Index 1 is b.jpg because the broken file has been dropped.
        QCOMPARE(w.ThumbnailFile, t.path(QStringLiteral("b.jpg")));
        w.cmdDelete->click();
        QCOMPARE(confirmations, 1);
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("b.jpg"))));
        QCOMPARE(w.ImageM1->count(), 4);

        // Confirmed: the file goes to the trash and the next picture takes its place, twice in a row.
        answer = core::IdYes;
        // The answer is now Yes, so this second click deletes; c.png moves up to index 1 and
        // becomes the chosen file.
        w.cmdDelete->click();
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("b.jpg"))));
        QCOMPARE(w.ImageM1->count(), 3);
        QCOMPARE(w.ThumbnailFile, t.path(QStringLiteral("c.png")));
        QCOMPARE(w.Status1->currentMessage(), QStringLiteral(" c.png"));
        QTest::keyClick(w.ImageM1, Qt::Key_Delete);
        // One declined and two confirmed deletes give three questions, so the key goes through the
        // same confirmation as the button.
        QCOMPARE(confirmations, 3);
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("c.png"))));
        QCOMPARE(w.ThumbnailFile, t.path(QStringLiteral("d.png")));

        // The Delete key in a size box edits the box.
        w.spnHeight->setFocus();
        // With focus in the spin box, Delete must edit the box; the count and d.png stay
        // unchanged.
        QTest::keyClick(w.spnHeight, Qt::Key_Delete);
        QCOMPARE(confirmations, 3);
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("d.png"))));

        // Without confirmation, to the last picture: then Delete and Copy are off.
        w.chkConfirmDeletes->setChecked(false);
        // d.png goes first, then a.png, the only one left; neither asks, so the count stays at 3.
        w.cmdDelete->click();
        w.cmdDelete->click();
        QCOMPARE(confirmations, 3);
        QCOMPARE(w.ImageM1->count(), 0);
        QVERIFY(!w.cmdDelete->isEnabled());
        QVERIFY(!w.cmdCopy->isEnabled());
        // The status text is a space followed by the file name, so an empty selection leaves just
        // the space.
        QCOMPARE(w.Status1->currentMessage(), QStringLiteral(" "));
        QVERIFY(!w.Image1->hasPicture());
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("a.png"))));
    }

    // Copy decodes the whole picture beside the window: the click returns at once under a busy
    // cursor, the window's loop turns meanwhile, and then the clipboard holds the stored pixels.
    void copyDecodesBesideTheWindow()
    {
        TempTree t;
        const QString p = t.path(QStringLiteral("large.jpg"));
        QVERIFY(fixtures::colourful(6000, 4000).save(p, "jpeg"));
        ThumbnailWindow w(t.root(), {p}, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.pendingThumbnails(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w.Image1->hasPicture(), 30000);
        // Cleared first, so the null image checked after the click proves that the copy has not
        // finished yet.
        QApplication::clipboard()->clear();
        int ticks = 0;
        QTimer tick;
        // A zero-interval timer fires once per turn of the event loop, so a nonzero count shows
        // the loop turned while the copy was running.
        connect(&tick, &QTimer::timeout, this, [&] { ticks += w.isCopying(); });
        tick.start(0);
        w.cmdCopy->click();
        QVERIFY(w.isCopying());
        QVERIFY(QApplication::clipboard()->image().isNull());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isCopying(), 30000);
        tick.stop();
        QVERIFY(ticks > 0);
        QVERIFY(!QApplication::overrideCursor());
        // The clipboard holds the stored 6000 x 4000 pixels, not the thumbnail or the scaled view.
        QCOMPARE(QApplication::clipboard()->image().size(), QSize(6000, 4000));
    }

    void sizeBoxes()
    {
        TempTree t;
        const QString p = t.path(QStringLiteral("x.png"));
        QVERIFY(fixtures::colourful(400, 100).save(p));
        ThumbnailWindow w(t.root(), {p}, nullptr);
        w.show();
        QCOMPARE(w.spnHeight->minimum(), 50);
        QCOMPARE(w.spnHeight->maximum(), 200);
        QCOMPARE(w.spnHeight->singleStep(), 10);
        w.spnWidth->setValue(200);
        w.spnHeight->setValue(50);
        // The boxes alone change nothing; the grid keeps 100 x 100 until cmdSize is clicked.
        QCOMPARE(w.ImageM1->thumbnailSize(), QSize(100, 100)); // applied by OK only
        w.cmdSize->click();
        QCOMPARE(w.ImageM1->thumbnailSize(), QSize(200, 50));
        // Past 128 pixels the large entries serve.
        QTRY_COMPARE(w.pendingThumbnails(), 0);
        QTRY_VERIFY(!w.ImageM1->item(0).thumbnail.isNull());
        // A width of 200 is past 128, so the entry comes from the large cache size of 256 pixels.
        QCOMPARE(w.ImageM1->item(0).thumbnail.width(), 256);
        w.close();
        // Stored as the window closes, restored in the boxes of the next one.
        ThumbnailWindow again(t.root(), {p}, nullptr);
        QCOMPARE(again.spnWidth->value(), 200);
        QCOMPARE(again.spnHeight->value(), 50);
    }
};

QTEST_MAIN(TestThumbnails)
#include "test_thumbnails.moc"
