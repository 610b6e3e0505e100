// The shared grid printer, printing to PDF and reading the words back with pdftotext.
#include "tempfixture.h"
#include "widgets/gridprinter.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

namespace {

// One word of pdftotext's -bbox output with its box. Pages count from 1, because a page's tag is
// read before its words.
struct Word
{
    QString text;
    int page;
    double xMin, yMin, xMax, yMax;
};

struct PdfWords
{
    // Set from each page tag, so it holds the last page's width; every page here is A4.
    double pageWidth = 0;
    int pages = 0;
    QList<Word> words;
    QStringList onPage(int page) const
    {
        QStringList r;
        for (const Word &w : words)
            if (w.page == page)
                r << w.text;
        return r;
    }
    // Returns the first word with exactly this text, in the order pdftotext gave them, or nullptr.
    // The pointer stays valid as long as this PdfWords does.
    const Word *find(const QString &text) const
    {
        for (const Word &w : words)
            if (w.text == text)
                return &w;
        return nullptr;
    }
};

PdfWords readPdf(const QString &pdf)
{
    QProcess p;
    // -bbox writes HTML with one page tag per page and a word tag with its box for each word; "-"
    // sends it to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // Shaping draws "fi", "fl" and "ff" as ligatures, which pdftotext gives back as such.
    const QString html =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    PdfWords r;
    // The first alternative captures only a page width, the second a word's four coordinates and
    // its text, so an empty group 1 marks a word. Each word is filed under the number of page tags
    // seen so far.
    static const QRegularExpression re(QStringLiteral(
        "<page width=\"([\\d.]+)\"|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
        "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            r.pageWidth = m.captured(1).toDouble();
            ++r.pages;
        } else {
            r.words.append({m.captured(6), r.pages, m.captured(2).toDouble(), m.captured(3).toDouble(),
                            m.captured(4).toDouble(), m.captured(5).toDouble()});
        }
    }
    return r;
}

PdfWords printToPdf(const TempTree &t, const widgets::GridPrintTable &table,
                    const widgets::GridPrintSettings &s, int *pages = nullptr)
{
    const QString pdf = t.path(QStringLiteral("out.pdf"));
    // Removed first so a failed print cannot leave an earlier PDF behind to be read.
    QFile::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // printGrid returns the number of pages it printed, which pagesRepeatTheHeader compares with
    // the pages found in the file.
    const int n = widgets::printGrid(&printer, table, s);
    if (pages)
        *pages = n;
    return readPdf(pdf);
}

// Builds a table with the given rows and one column per width, each cell's text naming its place.
// For example, table(2, {60, 60}) gives headers head0 and head1 and rows r0c0 r0c1 and r1c0 r1c1.
widgets::GridPrintTable table(int rows, QList<int> widths)
{
    widgets::GridPrintTable t;
    for (int c = 0; c < widths.size(); ++c)
        t.headers << QStringLiteral("head%1").arg(c);
    t.columnWidths = widths;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < widths.size(); ++c)
            row << QStringLiteral("r%1c%2").arg(r).arg(c);
        t.rows << row;
    }
    return t;
}

} // namespace

class TestGridPrinter : public QObject
{
    Q_OBJECT
private slots:
    void pageNumbers_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("text");
        // With one page only the page number is printed; with more, the number and the count.
        QTest::newRow("single page") << 1 << 1 << "Page 1";
        QTest::newRow("of several") << 2 << 5 << "Page 2/5";
    }
    void pageNumbers()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, text);
        QCOMPARE(widgets::pageNumberText({}, page, pages), text);
    }

    void pagesRepeatTheHeader()
    {
        TempTree t;
        widgets::GridPrintTable tab = table(150, {100, 100, 100});
        // A blank row and a row shorter than the header follow the 150 numbered rows; the short
        // row must still reach the last page.
        tab.rows << QStringList{QString(), QString(), QString()} << QStringList{"extra-total", "7"};
        widgets::GridPrintSettings s;
        s.title = QStringLiteral("ReportTitle");
        int printed = 0;
        const PdfWords pdf = printToPdf(t, tab, s, &printed);
        QCOMPARE(printed, pdf.pages);
        QVERIFY(pdf.pages >= 3);
        for (int p = 1; p <= pdf.pages; ++p) {
            const QStringList words = pdf.onPage(p);
            QVERIFY2(words.contains(QStringLiteral("head0")) && words.contains(QStringLiteral("head2")),
                     qPrintable(words.join(' ')));
            // pdftotext splits at spaces, so the page and count appear as a word of their own,
            // such as 1/3.
            QVERIFY(words.contains(QStringLiteral("%1/%2").arg(p).arg(pdf.pages)));
        }
        for (int r = 0; r < 150; ++r)
            QVERIFY(pdf.find(QStringLiteral("r%1c2").arg(r)));
        QCOMPARE(pdf.find(QStringLiteral("ReportTitle"))->page, 1);
        QVERIFY(pdf.onPage(pdf.pages).contains(QStringLiteral("extra-total")));
        // Rows keep their order across pages.
        QVERIFY(pdf.find(QStringLiteral("r0c0"))->page < pdf.find(QStringLiteral("r149c0"))->page);
    }

    void shrinksToWidthNeverEnlarges()
    {
        TempTree t;
        widgets::GridPrintSettings s;
        // Each call rewrites out.pdf but reads it back before returning, so the three results stay
        // apart.
        const PdfWords narrow = printToPdf(t, table(2, {60, 60}), s);
        // The three 1500-wide columns are the table that must shrink; the two 60-wide columns are
        // printed once fitted and once with fitToWidth off.
        const PdfWords wide = printToPdf(t, table(2, {1500, 1500, 1500}), s);
        s.fitToWidth = false;
        const PdfWords unfitted = printToPdf(t, table(2, {60, 60}), s);

        // The wide table fits on the page, at a smaller size.
        const Word *last = wide.find(QStringLiteral("r1c2"));
        QVERIFY(last);
        QVERIFY(last->xMax <= wide.pageWidth);
        const auto height = [](const Word *w) { return w->yMax - w->yMin; };
        // The height of a word's box measures the scale: the wide table's text must print at less
        // than half the narrow table's height.
        QVERIFY(height(last) < height(narrow.find(QStringLiteral("r1c1"))) * 0.5);
        // A narrow table keeps its size.
        QCOMPARE(height(narrow.find(QStringLiteral("r1c1"))), height(unfitted.find(QStringLiteral("r1c1"))));
        // Same height and same left edge with fitting on and off show that fitting scales down
        // only, never up.
        QCOMPARE(narrow.find(QStringLiteral("r1c1"))->xMin, unfitted.find(QStringLiteral("r1c1"))->xMin);
    }

    // Columns sized on screen with another font: the printed texts still stand apart by at least
    // a space of the font the machine prints with, whichever font stands in for the named one.
    void cellsStandASpaceApart_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QList<int>>("alignments");
        const int left = int(Qt::AlignLeft), right = int(Qt::AlignRight);
        // The first two rows give narrow widths, with a left-aligned and a right-aligned cell
        // meeting in each order; the third gives room to spare.
        QTest::newRow("name then size")
            << QList<int>{40, 30} << QStringList{"entry150", "1500"} << QList<int>{left, right};
        QTest::newRow("row number then name")
            << QList<int>{20, 40} << QStringList{"150", "entry150"} << QList<int>{right, left};
        QTest::newRow("screen widths that fit")
            << QList<int>{200, 200} << QStringList{"alpha", "omega"} << QList<int>{left, left};
    }
    void cellsStandASpaceApart()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, alignments);
        TempTree t;
        widgets::GridPrintTable tab;
        tab.columnWidths = widths;
        for (int a : alignments)
            tab.alignments << Qt::Alignment(a);
        tab.rows << cells;
        widgets::GridPrintSettings s;
        const PdfWords pdf = printToPdf(t, tab, s);
        const Word *first = pdf.find(cells[0]);
        const Word *second = pdf.find(cells[1]);
        QVERIFY2(first && second, qPrintable(pdf.onPage(1).join(QLatin1Char('|'))));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The advance of a space in the cell font at the printer's resolution, turned into points,
        // the unit pdftotext reports boxes in. For instance, 50 device pixels at 1200 dpi give 50
        // * 72 / 1200 = 3 pt.
        const double space = QFontMetricsF(s.cellFont, &printer).horizontalAdvance(QLatin1Char(' ')) * 72 /
                             printer.resolution();
        // The 0.9 allows for rounding between the printer's layout and the boxes pdftotext
        // reports.
        QVERIFY2(
            second->xMin - first->xMax >= space * 0.9,
            qPrintable(QStringLiteral("gap %1 pt, space %2 pt").arg(second->xMin - first->xMax).arg(space)));
    }

    void fromWidgetAndModel()
    {
        QTableWidget grid(2, 3);
        grid.setHorizontalHeaderLabels({"A", "B", "C"});
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                auto *item = new QTableWidgetItem(QStringLiteral("%1%2").arg(r).arg(c));
                item->setTextAlignment(c == 2 ? Qt::AlignRight : Qt::AlignLeft);
                grid.setItem(r, c, item);
            }
        grid.setColumnWidth(0, 77);
        grid.setColumnHidden(1, true);
        // Hidden column 1 is left out, so widget column 2 becomes printed column 1. The rows
        // passed as the third argument follow the grid's own rows.
        const widgets::GridPrintTable t = widgets::gridPrintTable(&grid, {}, {{"x", "y"}});
        QCOMPARE(t.headers, QStringList({"A", "C"}));
        QCOMPARE(t.columnWidths.first(), 77);
        QCOMPARE(t.rows, QList<QStringList>({{"00", "02"}, {"10", "12"}, {"x", "y"}}));
        QVERIFY(t.alignments.at(1) & Qt::AlignRight);

        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({"H1", "H2"});
        model.setItem(0, 0, new QStandardItem(QStringLiteral("v1")));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("v2")));
        // The widths passed here are the widths the table keeps, in the order given.
        const widgets::GridPrintTable m = widgets::gridPrintTable(&model, {50, 60});
        QCOMPARE(m.headers, QStringList({"H1", "H2"}));
        QCOMPARE(m.rows, QList<QStringList>({{"v1", "v2"}}));
        QCOMPARE(m.columnWidths, QList<int>({50, 60}));
    }
};

QTEST_MAIN(TestGridPrinter)
#include "test_gridprinter.moc"
