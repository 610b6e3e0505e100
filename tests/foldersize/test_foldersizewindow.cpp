// The folder size report window driven offscreen: the table and totals, sorting, the cancel
// panel in each phase, printing to PDF read back with pdftotext, and CSV export.
#include "core/text/utility.h"
#include "foldersize/engine/folderscan.h"
#include "foldersize/engine/foldersizereport.h"
#include "foldersize/ui/foldersizewindow.h"
#include "foldersize/ui/treemapview.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/gridprinter.h"

#include <QHeaderView>
#include <QPrinter>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using foldersize::FolderScan;

namespace {

// The folder rows and the totals row below them, by their objectNames.
QTableWidget *reportGrid(FolderSizeWindow &w)
{
    return w.findChild<QTableWidget *>(QStringLiteral("Grid1"));
}
QTableWidget *totalsGrid(FolderSizeWindow &w)
{
    return w.findChild<QTableWidget *>(QStringLiteral("Grid2"));
}
QPushButton *button(FolderSizeWindow &w, const char *name)
{
    // Returns nullptr when no push button has that objectName, so a misspelt name shows up as a
    // crash in the calling test rather than a failed check.
    return w.findChild<QPushButton *>(name);
}

// Reads the cells by row index; a QTableWidget sort moves the items themselves, so after a header
// click this list follows the order on screen.
QStringList column(QTableWidget *g, int c)
{
    QStringList texts;
    for (int r = 0; r < g->rowCount(); ++r)
        texts << g->item(r, c)->text();
    return texts;
}

// Clicks the middle of section c in viewport coordinates. For example, a section starting at 100
// and 80 wide is clicked at x = 140, halfway down the header.
void clickHeader(QTableWidget *g, int c)
{
    QHeaderView *h = g->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
}

// The texts an item view draws in a cell, as the style lays them out: the text margins on
// both sides and the grid line.
int cellTextWidth(QTableWidget *g, const QString &text)
{
    // For example, a text 60 pixels wide with a focus-frame margin of 2 needs 60 + 2 * (2 + 1) + 1
    // = 67 pixels; a column any narrower would cut or elide it.
    return g->fontMetrics().horizontalAdvance(text) +
           2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1) + 1;
}

// Every number column of the report and the totals row shows its texts whole.
void verifyNumbersFit(QTableWidget *report, QTableWidget *totals)
{
    // Column 0 holds folder names, which may be cut, so only the number columns from 1 on are
    // checked; hidden columns hold raw values that are never drawn.
    for (int c = 1; c < report->columnCount(); ++c) {
        if (report->isColumnHidden(c))
            continue;
        for (int r = 0; r < report->rowCount(); ++r) {
            const QString text = report->item(r, c)->text();
            QVERIFY2(cellTextWidth(report, text) <= report->columnWidth(c),
                     qPrintable(
                         QStringLiteral("\"%1\" in a column %2 wide").arg(text).arg(report->columnWidth(c))));
        }
    }
    // The totals grid is checked only over its first three cells (name, files, bytes); each must
    // also be exactly as wide as the report column above it.
    for (int c = 0; c < 3; ++c) {
        const QString text = totals->item(0, c)->text();
        QCOMPARE(totals->columnWidth(c), report->columnWidth(c));
        QVERIFY2(
            cellTextWidth(totals, text) <= totals->columnWidth(c),
            qPrintable(
                QStringLiteral("total \"%1\" in a column %2 wide").arg(text).arg(totals->columnWidth(c))));
    }
}

// A page of 0 converts the whole document; a positive page passes -f and -l with the same number,
// so only that page is converted; "-" sends the text to standard output.
QString pdfText(const QString &pdf, int page = 0)
{
    QProcess p;
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    p.start(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    // If pdftotext is missing or fails, the output is empty, and the callers' contains() checks
    // fail with that empty text.
    p.waitForFinished(60000);
    // Shaping draws "fi", "fl" and "ff" as ligatures, which pdftotext gives back as such.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TestFolderSizeWindow : public QObject
{
    Q_OBJECT
private slots:
    // Test mode keeps standard paths away from the user's own settings; the US English locale
    // fixes the thousands separator, so sizes read "1,500" as the expected texts assume.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The hooks are process-wide and capture a test's locals by reference, so each one is cleared
    // after every test before those locals are gone.
    void cleanup()
    {
        FolderScan::setPhaseHook({});
        widgets::setPrinterChooser({});
        widgets::setMessageBoxAnswerer({});
    }

    // The treemap beside the table: hovering a tile tells its full path (bytes that are not
    // UTF-8 as U+FFFD), size and share; a click selects its folder's row; double-click and
    // Enter zoom in, Backspace and the path bar zoom out, and the title follows the zoom root.
    void treemapHoverAndZoom()
    {
        TempTree t;
        t.file(QStringLiteral("Data/big/huge.bin"), 3000000);
        t.file(QStringLiteral("Data/small.txt"), 500000);
        const QString data = t.path(QStringLiteral("Data"));
        // The name holds a byte that is not UTF-8, so it is built as raw bytes and created through
        // POSIX open, which takes the bytes as they are.
        const QByteArray bad = QFile::encodeName(data) + "/big/bad\xff.bin";
        const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        // Makes the file 1,000,000 bytes long. Data then holds 3,000,000 + 1,000,000 + 500,000 =
        // 4,500,000 bytes, which the percentages below depend on.
        QVERIFY(::ftruncate(fd, 1000000) == 0);
        ::close(fd);
        FolderSizeWindow w(data);
        w.resize(900, 500);
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));
        foldersize::TreemapView *view = w.treemap();
        QWidget *canvas = reinterpret_cast<QWidget *>(view->canvas());
        // Mouse positions are taken from the tile rectangles, so the test waits until the picture
        // matches the current size before using them.
        QTRY_VERIFY(view->isPictureCurrent());

        // Finds the first tile whose raw path ends with suffix, skipping Rest tiles; -1 means none
        // matched.
        auto tileOf = [&](const QByteArray &suffix) {
            for (qint32 i = 0; i < qint32(view->tiles().size()); ++i)
                if (view->rawPathOfTile(i).endsWith(suffix) &&
                    view->tiles()[size_t(i)].kind != foldersize::TileKind::Rest)
                    return i;
            return -1;
        };
        auto centre = [&](qint32 tile) { return view->tiles()[size_t(tile)].rect.center().toPoint(); };
        const qint32 huge = tileOf("/huge.bin");
        // A result above 0 means the tile was found and is not tile 0, which holds the zoom root
        // (see the check after zooming).
        QVERIFY(huge > 0);
        QTest::mouseMove(canvas, centre(huge));
        QTRY_VERIFY(view->hoverText().startsWith(data + QStringLiteral("/big/huge.bin\n")));
        QVERIFY(view->hoverText().contains(foldersize::formatBytes(3000000)));
        // 3,000,000 of 4,500,000 bytes is 66.67%, shown with one decimal as 66.7%.
        QVERIFY(view->hoverText().contains(QStringLiteral("66.7% of ") + data));
        QVERIFY(w.statusText(0).contains(data + QStringLiteral("/big/huge.bin")));
        const qint32 odd = tileOf("/bad\xff.bin");
        QVERIFY(odd > 0);
        QTest::mouseMove(canvas, centre(odd));
        // The 0xFF byte in the file name shows as U+FFFD in the hover text, while the tile's raw
        // path keeps the original byte.
        QTRY_VERIFY(view->hoverText().startsWith(data + QStringLiteral("/big/bad\uFFFD.bin\n")));

        // A click selects the file's folder in the table.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(huge));
        QTableWidget *report = reportGrid(w);
        // The click lands on a file tile, yet the selected row is the file's folder, Data/big.
        QCOMPARE(report->item(report->currentRow(), 0)->text(), data + QStringLiteral("/big"));

        // Double-click zooms into the file's folder; Backspace goes back out.
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, centre(huge));
        QCOMPARE(view->zoomPath(), data + QStringLiteral("/big"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Folder Sizes - ") + data + QStringLiteral("/big"));
        QTRY_VERIFY(view->isPictureCurrent());
        // After zooming, tile 0 is the new root, Data/big.
        QCOMPARE(view->rawPathOfTile(0), QFile::encodeName(data) + "/big");
        QTest::mouseMove(canvas, centre(tileOf("/huge.bin")));
        // Inside big, huge.bin is 3,000,000 of 4,000,000 bytes, so its share is 75.0% of that
        // folder.
        QTRY_VERIFY(view->hoverText().contains(QStringLiteral("75.0% of ") + data + QStringLiteral("/big")));
        // Key clicks go to the canvas, so it takes focus first; Backspace then zooms out one
        // level.
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Backspace);
        QCOMPARE(view->zoomPath(), data);
        QCOMPARE(w.windowTitle(), QStringLiteral("Folder Sizes - ") + data);

        // From the keyboard alone: Enter zooms into the folder just left, the path bar out,
        // and arrows move the selection.
        QTRY_VERIFY(view->isPictureCurrent());
        QTest::keyClick(canvas, Qt::Key_Return);
        QCOMPARE(view->zoomPath(), data + QStringLiteral("/big"));
        // treemapPath0 is the first button of the path bar; clicking it zooms back to the scanned
        // folder.
        auto *top = view->findChild<QPushButton *>(QStringLiteral("treemapPath0"));
        QVERIFY(top && top->isEnabled());
        QTest::mouseClick(top, Qt::LeftButton);
        QCOMPARE(view->zoomPath(), data);
        QTRY_VERIFY(view->isPictureCurrent());
        const qint32 before = view->selectedItem();
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Down);
        QTest::keyClick(canvas, Qt::Key_Left);
        QTest::keyClick(canvas, Qt::Key_Up);
        // Four arrow moves can end on any tile, so the test checks only that something stays
        // selected.
        QVERIFY(view->selectedItem() >= 0);
        // A row chosen in the table selects its folder on the map.
        report->selectRow(0); // the scanned folder sorts first
        // Row 0 is the scanned folder itself; if it was already the selected item (0), the
        // selection does not change, and the check allows that.
        QVERIFY(view->selectedItem() != before || before == 0);
        for (int r = 0; r < report->rowCount(); ++r)
            if (report->item(r, 0)->text() == data + QStringLiteral("/big"))
                report->selectRow(r);
        // A folder's text names its files.
        QVERIFY(view->hoverText().startsWith(data + QStringLiteral("/big\n")));
        // big holds huge.bin and bad\xff.bin, hence two files.
        QVERIFY(view->hoverText().endsWith(QStringLiteral("\n2 files")));
        QTest::keyClick(canvas, Qt::Key_Return);
        QCOMPARE(view->zoomPath(), data + QStringLiteral("/big"));
        QTest::keyClick(canvas, Qt::Key_Backspace);

        // A resize draws anew; the old picture is never taken for the new size.
        w.resize(700, 420);
        QTRY_VERIFY(view->isPictureCurrent());
        // The first tile covers the whole canvas, so its size must equal the canvas size after the
        // resize.
        QCOMPARE(view->tiles().front().rect.size(), QSizeF(canvas->size()));
    }

    void reportAndTotals()
    {
        TempTree t;
        t.file(QStringLiteral("Data/one"), 1500);
        t.file(QStringLiteral("Data/sub/two"), 2500000);
        t.file(QStringLiteral("Data/.dot/three"), 3);
        FolderSizeWindow w(t.path(QStringLiteral("Data")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));

        QCOMPARE(w.windowTitle(), QStringLiteral("Folder Sizes - ") + t.path(QStringLiteral("Data")));
        QTableWidget *report = reportGrid(w);
        QTableWidget *totals = totalsGrid(w);
        QStringList headers;
        for (int c = 0; c < 5; ++c)
            headers << report->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({" Folder", "Files", "Bytes", "Files (with Subfolders)",
                                       "Bytes (with Subfolders)"}));
        // Columns 5 and 6 hold the same sizes as plain digits and stay hidden; the check on column
        // 6 below reads the raw with-subfolder bytes.
        QVERIFY(report->isColumnHidden(5) && report->isColumnHidden(6));
        const QString d = t.path(QStringLiteral("Data"));
        // Rows sort by path, and '.' comes before 's', so .dot comes before sub; the dot folder is
        // counted like any other.
        QCOMPARE(column(report, 0), QStringList({d, d + "/.dot", d + "/sub"}));
        QCOMPARE(column(report, 1), QStringList({"1", "1", "1"}));
        QCOMPARE(column(report, 2), QStringList({"1,500", "3", "2,500,000"}));
        QCOMPARE(column(report, 3), QStringList({"3", "1", "1"}));
        // The root sums all three files: 1,500 + 2,500,000 + 3 = 2,501,503.
        QCOMPARE(column(report, 4), QStringList({"2,501,503", "3", "2,500,000"}));
        QCOMPARE(column(report, 6), QStringList({"2501503", "3", "2500000"}));
        QVERIFY(report->item(0, 2)->textAlignment() & Qt::AlignRight);
        QVERIFY(report->item(0, 0)->textAlignment() & Qt::AlignLeft);

        QVERIFY(totals->isVisible());
        QCOMPARE(totals->item(0, 0)->text(), QStringLiteral(" Total: 3 folders"));
        QCOMPARE(totals->item(0, 1)->text(), QStringLiteral("3"));
        QCOMPARE(totals->item(0, 2)->text(), QStringLiteral("2,501,503"));
        QVERIFY(button(w, "cmdPrint")->isEnabled() && button(w, "cmdExport")->isEnabled() &&
                button(w, "cmdClose")->isEnabled());
        QCOMPARE(w.statusText(0), QString());
        QCOMPARE(w.statusText(1), QString());

        // The totals row follows the first three columns' widths.
        report->setColumnWidth(0, 333);
        QCOMPARE(totals->columnWidth(0), 333);
        // The totals grid is as wide as the first three report columns plus 6 pixels; for example,
        // with columns 1 and 2 at 80 and 100 it would be 519.
        QCOMPARE(totals->width(), 333 + report->columnWidth(1) + report->columnWidth(2) + 6);

        // Layout: the Export button centred, the totals row above the buttons.
        QPushButton *exp = button(w, "cmdExport");
        // The expected x is computed from the Print button's width, so Export is centred only
        // while it is as wide as Print.
        QCOMPARE(exp->x(), w.width() / 2 - button(w, "cmdPrint")->width() / 2);
        QCOMPARE(totals->y() + totals->height() + 6, exp->y());

        // Escape closes the window once no scan is running; while a scan runs, cancelPanel shows
        // that it is ignored.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // Sizes of ten and more digits (sparse files cost nothing) in every number column and in
    // the totals row, at the default widths, after the scan and after sorting.
    void numbersAreNeverCut()
    {
        TempTree t;
        for (int i = 0; i < 3; ++i) {
            const QString f = t.file(QStringLiteral("N/big%1/f").arg(i));
            QFile file(f);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Sparse sizes of 9,904,976,767 plus 0, 30, or 60 billion; with the 3-byte file they
            // total 3 * 9,904,976,767 + 90,000,000,000 + 3 = 119,714,930,304.
            QVERIFY(::ftruncate(file.handle(), qint64(9904976767LL) + i * qint64(30000000000LL)) == 0);
        }
        t.file(QStringLiteral("N/small/f"), 3);
        FolderSizeWindow w(t.path(QStringLiteral("N")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));
        QTableWidget *report = reportGrid(w);
        QTableWidget *totals = totalsGrid(w);
        // Row 1 is big0, the first subfolder by path, holding the smallest of the three big files.
        QCOMPARE(report->item(1, 2)->text(), QStringLiteral("9,904,976,767"));
        QCOMPARE(totals->item(0, 2)->text(), QStringLiteral("119,714,930,304"));
        verifyNumbersFit(report, totals);
        // After a failed width check, the sort below would only add more failures of the same
        // kind.
        if (QTest::currentTestFailed())
            return;
        // The first click sorts column 4 ascending and the second descending, so the root with
        // every byte comes first.
        clickHeader(report, 4);
        clickHeader(report, 4);
        QCOMPARE(report->item(0, 4)->text(), QStringLiteral("119,714,930,304"));
        verifyNumbersFit(report, totals);
    }

    // A scan that missed something says so in the status bar and in a column of its own
    // (the described columns keep their places), on screen, in the CSV and on paper.
    void incompleteReportIsMarked()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        TempTree t;
        t.file(QStringLiteral("I/ok/f"), 10);
        t.file(QStringLiteral("I/listed/f1"), 5);
        t.file(QStringLiteral("I/listed/sub/f2"), 7);
        const QString listed = t.path(QStringLiteral("I/listed"));
        // 0644 lets the folder be listed but not searched, so its two entries, f1 and sub, are
        // listed but cannot be examined: 2 unreadable items.
        TempTree::chmod(listed, 0644);
        auto restore = qScopeGuard([&] { TempTree::chmod(listed, 0755); });
        FolderSizeWindow w(t.path(QStringLiteral("I")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));

        QCOMPARE(w.statusText(0), QStringLiteral(" Incomplete: 2 items could not be read"));
        QTableWidget *report = reportGrid(w);
        QCOMPARE(report->columnCount(), 8);
        QVERIFY(!report->isColumnHidden(7));
        QCOMPARE(report->horizontalHeaderItem(7)->text(), QStringLiteral("Unreadable (with Subfolders)"));
        QCOMPARE(column(report, 0), QStringList({t.path("I"), listed, t.path("I/ok")}));
        // The root's count includes listed's two items, and ok has none.
        QCOMPARE(column(report, 7), QStringList({"2", "2", "0"}));
        QCOMPARE(column(report, 4), QStringList({"10", "0", "10"}));
        verifyNumbersFit(report, totalsGrid(w));
        w.sortOnColumn(7); // the column may lie beyond the window's edge
        // Ascending on the unreadable column puts ok (0) first; the CSV below follows this order.
        QCOMPARE(column(report, 7), QStringList({"0", "2", "2"}));

        const QString csv = t.path(QStringLiteral("i.csv"));
        QVERIFY(w.exportCsv(csv));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines[0].endsWith(",Bytes (With Subfolders),Unreadable (with Subfolders)\r"));
        QCOMPARE(lines[1], QFile::encodeName(t.path("I/ok")) + ",1,10,1,10,0\r");
        QCOMPARE(lines[5], QByteArray(" Total: 3 folders,1,10,\"\",\"\",2\r"));

        const QString pdf = t.path(QStringLiteral("i.pdf"));
        widgets::setPrinterChooser([&](QPrinter *p) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(button(w, "cmdPrint"), Qt::LeftButton);
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(QStringLiteral("Unreadable")), qPrintable(printed));
    }

    void sorting()
    {
        TempTree t;
        t.file(QStringLiteral("S/a/f"), 10000);
        t.file(QStringLiteral("S/B/f"), 9000);
        t.file(QStringLiteral("S/c/f"), 500);
        t.file(QStringLiteral("S/c/g"), 1);
        FolderSizeWindow w(t.path(QStringLiteral("S")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));
        QTableWidget *g = reportGrid(w);
        const QString s = t.path(QStringLiteral("S"));

        // The bytes with files directly in S: S has none, and c holds 500 + 1 = 501.
        clickHeader(g, 2); // numbers, not text: 9,000 before 10,000
        QCOMPARE(column(g, 0), QStringList({s, s + "/c", s + "/B", s + "/a"}));
        QCOMPARE(column(g, 2), QStringList({"0", "501", "9,000", "10,000"}));
        clickHeader(g, 2); // the same column again reverses
        QCOMPARE(column(g, 2), QStringList({"10,000", "9,000", "501", "0"}));
        QCOMPARE(column(g, 5), QStringList({"10000", "9000", "501", "0"})); // whole rows moved
        QCOMPARE(g->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

        clickHeader(g, 0); // text by character code: upper case first
        // Upper-case B (0x42) sorts before a (0x61) because names are compared by character code,
        // not by locale.
        QCOMPARE(column(g, 0), QStringList({s, s + "/B", s + "/a", s + "/c"}));
        clickHeader(g, 1);
        QCOMPARE(column(g, 1), QStringList({"0", "1", "1", "2"}));

        // The export follows the order on screen.
        clickHeader(g, 4);
        clickHeader(g, 4);
        const QString csv = t.path(QStringLiteral("sorted.csv"));
        QVERIFY(w.exportCsv(csv));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // After two clicks on column 4, S comes first with 10,000 + 9,000 + 501 = 19,501 bytes,
        // followed by a.
        QVERIFY(lines[1].startsWith(QFile::encodeName(s) + ",0,0,4,19501"));
        QVERIFY(lines[2].startsWith(QFile::encodeName(s) + "/a,1,10000,1,10000"));
        // One header, four folders, one empty row, then the totals at index 6; with nothing
        // unreadable, the line has no extra column.
        QCOMPARE(lines[6], QByteArray(" Total: 4 folders,4,19501,\"\",\"\"\r"));
    }

    void singleRowDoesNotSort()
    {
        TempTree t;
        t.file(QStringLiteral("one/f"), 123456);
        FolderSizeWindow w(t.path(QStringLiteral("one")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));
        QTableWidget *g = reportGrid(w);
        clickHeader(g, 2);
        QCOMPARE(g->item(0, 2)->text(), QStringLiteral("123,456"));
        // Sorting one row is skipped altogether, so the indicator stays on column 0.
        QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(totalsGrid(w)->item(0, 0)->text(), QStringLiteral(" Total: 1 folders"));
    }

    void cancelPanel_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("onCancelPanel");
        QTest::newRow("listing") << int(FolderScan::Listing) << " Getting folder list: " << true;
        QTest::newRow("totaling") << int(FolderScan::Totaling) << " Totaling folder sizes: " << true;
        QTest::newRow("subtotaling") << int(FolderScan::Subtotaling)
                                     << " Calculating subfolder totals: " << true;
        QTest::newRow("press left of the panel")
            << int(FolderScan::Totaling) << " Totaling folder sizes: " << false;
    }
    void cancelPanel()
    {
        QFETCH(int, phase);
        QFETCH(QString, status);
        QFETCH(bool, onCancelPanel);
        TempTree t;
        t.file(QStringLiteral("C/x/y/f"), 10);
        QSemaphore reached, release;
        // The hook runs on the scanning side: when the chosen phase starts, it signals reached and
        // then blocks on release, holding the scan in that phase while the test checks the window.
        FolderScan::setPhaseHook([&](FolderScan *, FolderScan::Phase p) {
            if (p == phase) {
                reached.release();
                release.acquire();
            }
        });
        FolderSizeWindow w(t.path(QStringLiteral("C")));
        auto unblock = qScopeGuard([&] { release.release(100); }); // never leave the scan held
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        // Waits until the scan has actually reached the phase, so the status checks below never
        // see an earlier phase.
        QTRY_VERIFY_WITH_TIMEOUT(reached.available() > 0, 20000);

        // While the scan runs: the phase and the cancel panel show, nothing closes the window.
        QTRY_VERIFY(w.statusText(0).startsWith(status));
        QCOMPARE(w.statusText(1), QStringLiteral(" Cancel"));
        QVERIFY(w.isScanning());
        QVERIFY(!button(w, "cmdClose")->isEnabled() && !button(w, "cmdPrint")->isEnabled() &&
                !button(w, "cmdExport")->isEnabled());
        // Both close() and Escape are tried; while the scan runs, neither may hide the window.
        w.close();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());

        QStatusBar *bar = w.findChild<QStatusBar *>(QStringLiteral("Status1"));
        // The press lands 5 pixels right of the cancel panel's left edge, or 5 pixels left of it,
        // where it must not cancel.
        const int x = onCancelPanel ? w.cancelPanelLeft() + 5 : w.cancelPanelLeft() - 5;
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
        // The press happens while the scan is still blocked, so a cancel is recorded before the
        // scan can go on and finish.
        release.release();
        QVERIFY(done.wait(20000));

        QTableWidget *g = reportGrid(w);
        QCOMPARE(w.statusText(1), QString());
        if (onCancelPanel) {
            QCOMPARE(w.statusText(0), QStringLiteral("Report canceled"));
            QCOMPARE(g->rowCount(), 0);
            QVERIFY(!totalsGrid(w)->isVisible());
            QVERIFY(!button(w, "cmdPrint")->isEnabled() && !button(w, "cmdExport")->isEnabled());
        } else {
            QCOMPARE(w.statusText(0), QString());
            // Without a cancel, the scan finishes with C, C/x and C/x/y.
            QCOMPARE(g->rowCount(), 3);
        }
        QVERIFY(button(w, "cmdClose")->isEnabled());
        w.close();
        QVERIFY(!w.isVisible());
    }

    void printToPdf()
    {
        TempTree t;
        for (int i = 0; i < 70; ++i)
            t.file(QStringLiteral("P/folder-%1/f").arg(i, 2, 10, QLatin1Char('0')), 1000 + i);
        FolderSizeWindow w(t.path(QStringLiteral("P")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));

        // A cancelled print dialog prints nothing.
        int asked = 0;
        // The comma expression counts the call and then returns false, as a dismissed print dialog
        // would.
        widgets::setPrinterChooser([&](QPrinter *) { return ++asked, false; });
        QTest::mouseClick(button(w, "cmdPrint"), Qt::LeftButton);
        QCOMPARE(asked, 1);

        const QString pdf = t.path(QStringLiteral("report.pdf"));
        widgets::setPrinterChooser([&](QPrinter *p) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(button(w, "cmdPrint"), Qt::LeftButton);
        QVERIFY(QFile::exists(pdf));
        // Setting QV_KEEP_PDF keeps a copy of the printed file for inspection.
        if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("QV_KEEP_PDF"));
        const QString all = pdfText(pdf);
        // pdftotext ends each page with a form feed, so their count is the number of pages.
        const int pages = int(all.count(QLatin1Char('\f')));
        QVERIFY2(pages >= 2, qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Folder Sizes - ") + t.path(QStringLiteral("P"))),
                 qPrintable(all));
        for (int i = 0; i < 70; ++i)
            QVERIFY2(all.contains(QStringLiteral("/folder-%1").arg(i, 2, 10, QLatin1Char('0'))),
                     qPrintable(all));
        for (int p = 1; p <= pages; ++p) {
            const QString page = pdfText(pdf, p);
            QVERIFY2(page.contains(QStringLiteral("Page %1/%2").arg(p).arg(pages)), qPrintable(page));
            QVERIFY2(page.contains(QStringLiteral("Folder")) && page.contains(QStringLiteral("Files")),
                     qPrintable(page)); // the header row on every page
        }
        const QString last = pdfText(pdf, pages);
        QVERIFY2(last.contains(QStringLiteral("Total: 71 folders")), qPrintable(last));
        QVERIFY(last.contains(QStringLiteral("72,415"))); // 70 * 1000 + (0 + ... + 69)
        // The table on screen keeps only its folder rows.
        QCOMPARE(reportGrid(w)->rowCount(), 71);
    }

    void exportFailure()
    {
        TempTree t;
        t.file(QStringLiteral("E/f"), 1);
        FolderSizeWindow w(t.path(QStringLiteral("E")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(60000));
        QStringList messages;
        int flags = 0;
        widgets::setMessageBoxAnswerer([&](const QString &m, const QString &, int f) {
            messages << m;
            flags = f;
            return int(core::IdOk);
        });
        // The missing parent folder means the file cannot be created, so the export must fail and
        // leave no file behind.
        const QString target = t.path(QStringLiteral("missing/out.csv"));
        QVERIFY(!w.exportCsv(target));
        QCOMPARE(messages, QStringList{QStringLiteral("Cannot Create file ") + target});
        // Only the bits under the 0xF0 mask are compared, so the other flags bits can hold
        // anything.
        QCOMPARE(flags & 0xF0, int(core::MbIconError));
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_MAIN(TestFolderSizeWindow)
#include "test_foldersizewindow.moc"
