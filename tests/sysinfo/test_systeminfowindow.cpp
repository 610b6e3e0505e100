// The System Information window on fixed facts: the lines shown, Copy, and the printed page
// read back from a PDF with pdftotext -bbox.
#include "sysinfo/ui/systeminfowindow.h"
#include "sysinfofixture.h"
#include "tempfixture.h"
#include "widgets/gridprinter.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// One word from pdftotext's bbox output: its text, the page it falls on, and its top edge in PDF
// points.
struct Word
{
    QString text;
    int page;
    double yMin;
};

// Runs pdftotext with output to standard output and waits up to 60 seconds. One regex matches
// either a page start or a word; page starts capture nothing and advance the count, so words on
// the first page get page 1. If the tool gives no output, the list is empty and `*pages` stays 0.
QList<Word> pdfWords(const QString &pdf, int *pages)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(
        QStringLiteral("<page width|<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> words;
    *pages = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).isEmpty() && m.captured(1).isEmpty())
            ++*pages;
        else
            words.append({m.captured(2), *pages, m.captured(1).toDouble()});
    }
    return words;
}

} // namespace

class TestSystemInfoWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test and clears the printer chooser, so a lambda that captured a finished
    // test's PDF path is not reused.
    void cleanup() { widgets::setPrinterChooser({}); }

    void showsTheLinesAndCopiesThem()
    {
        SystemInfoWindow w(fixedFacts());
        // The window formats with the system locale, so the expected lines are built with it too.
        const QStringList expected = sysinfo::systemInfoLines(fixedFacts(), QLocale::system());
        auto *text = w.findChild<QPlainTextEdit *>(QStringLiteral("txtInfo"));
        QVERIFY(text && text->isReadOnly());
        QCOMPARE(text->toPlainText().split(QLatin1Char('\n')), expected);
        QCOMPARE(w.windowTitle(), QStringLiteral("System Information"));

        // Clearing first keeps a stale clipboard text from passing the comparison.
        QApplication::clipboard()->clear();
        w.findChild<QPushButton *>(QStringLiteral("cmdCopy"))->click();
        QCOMPARE(QApplication::clipboard()->text().split(QLatin1Char('\n')), expected);
    }

    // At 600 dpi: the title at 300 pixels, the first line at 450, then a line every 85 pixels
    // (empty lines take their step too), all on one page.
    void printsOnePageAtTheFixedSteps()
    {
        TempTree t;
        const QString pdf = t.path(QStringLiteral("info.pdf"));
        // Stands in for the print dialog: sends the page to a PDF at 600 dpi with no margins, and
        // returning true lets printing go ahead.
        widgets::setPrinterChooser([&](QPrinter *printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setResolution(600);
            printer->setPageMargins(QMarginsF(0, 0, 0, 0));
            return true;
        });
        SystemInfoWindow w(fixedFacts());
        w.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();

        int pages = 0;
        const QList<Word> words = pdfWords(pdf, &pages);
        QCOMPARE(pages, 1);
        auto topOf = [&](const QString &first) {
            for (const Word &word : words)
                if (word.text == first)
                    return word.yMin;
            return -1.0;
        };
        // 72 / 600 = 0.12 points per pixel, so 300 pixels is 36 pt, 450 is 54 pt and each 85-pixel
        // step is 10.2 pt.
        const double px = 72.0 / 600; // PDF points per printer pixel
        // A text hangs from its y: the top of its cell.
        auto near = [&](double got, int pixels) { return std::abs(got - pixels * px) < 0.5; };
        const double title = topOf(QStringLiteral("System"));
        QVERIFY2(near(title, 300), qPrintable(QString::number(title)));
        const double first = topOf(QStringLiteral("Operating"));
        QVERIFY2(near(first, 450), qPrintable(QString::number(first)));
        // Leading blanks are gone: the printed line begins with its label.
        const QStringList labels = {
            "Operating", "Registered", "",        "Product", "CPU:",  "",          "Computer",
            "User",      "Network",    "Default", "",        "Total", "Available", "Percentage"};
        for (int i = 0; i < labels.size(); ++i) {
            if (labels[i].isEmpty())
                continue;
            QCOMPARE_LT(std::abs(topOf(labels[i]) - first - i * 85 * px), 0.2);
        }
        // The Organization line is index 2, so its top is 2 × 10.2 = 20.4 pt below the first line.
        QCOMPARE_LT(std::abs(topOf(QStringLiteral("Organization:")) - first - 2 * 85 * px), 0.2);
    }

    void cancelledPrintWritesNothing()
    {
        TempTree t;
        const QString pdf = t.path(QStringLiteral("none.pdf"));
        widgets::setPrinterChooser([&](QPrinter *printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            // Returning false acts as a cancel, so no file may be written.
            return false;
        });
        SystemInfoWindow w(fixedFacts());
        w.choosePrinterAndPrint();
        QVERIFY(!QFile::exists(pdf));
    }
};

// Builds a main with a QApplication, which the widgets and clipboard need.
QTEST_MAIN(TestSystemInfoWindow)
#include "test_systeminfowindow.moc"
