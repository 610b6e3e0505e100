#pragma once
// Prints a table the way every grid of Quorvane prints: an optional title at the top left,
// the header row repeated on every page, "Page n/m" at the bottom centre, portrait, the
// column widths as on screen (widened where a text of the printed font needs more, with a
// space's width between cells), shrunk to the page width when wider but never enlarged.
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemModel;
class QPrinter;
class QTableWidget;
class QWidget;

namespace widgets {

// What is printed: texts of the shown columns, their widths in screen pixels and alignments.
struct GridPrintTable
{
    QStringList headers; // empty: no header row
    QList<QStringList> rows;
    QList<int> columnWidths;         // screen pixels, one per column
    QList<Qt::Alignment> alignments; // per column; missing ones align left
    int screenDpi = 96;              // the resolution the widths were measured at
};

// Lengths in tenths of a millimetre.
struct GridPrintSettings
{
    QString title; // empty: no title
    QFont cellFont = QFont(QStringLiteral("Arial"), 11);
    QFont headerFont = QFont(QStringLiteral("Arial"), 11);
    QFont titleFont = QFont(QStringLiteral("MS Sans Serif"), 10); // title and page number
    int headerAreaHeight = 40; // from the top of the page area to the title
    int titleSpacing = 40;     // between the title and the table
    int leftMargin = 100;
    int rightMargin = 50;
    int footerSpace = 0;      // extra space above the page number
    bool fitToWidth = true;   // shrink a wider table to the page width (never enlarge)
    bool repeatHeader = true; // the header row on every page
    QString pagePrefix = QStringLiteral("Page");
    QString pageSeparator = QStringLiteral("/");
};

// The shown columns of a grid (or the given columns, in that order), its header texts,
// widths and the alignment of each column's first row. Rows listed in `extraRows` are
// appended for printing only.
GridPrintTable gridPrintTable(const QTableWidget *grid, const QList<int> &columns = {},
                              const QList<QStringList> &extraRows = {});
GridPrintTable gridPrintTable(const QAbstractItemModel *model, const QList<int> &columnWidths,
                              const QList<Qt::Alignment> &alignments = {},
                              const QList<QStringList> &extraRows = {});

// Prints the table in portrait on `printer`. Returns the number of pages printed, or -1 when
// the printer could not be started.
int printGrid(QPrinter *printer, const GridPrintTable &table, const GridPrintSettings &settings);

// The page-number text: "Page 2/5", or "Page 1" when there is one page.
QString pageNumberText(const GridPrintSettings &settings, int page, int pages);

// Asks the print dialog for a printer; false when the user cancels. Tests install a chooser
// that sets up the printer (for example a PDF file) instead of showing the dialog.
bool choosePrinter(QPrinter *printer, QWidget *parent);
using PrinterChooser = std::function<bool(QPrinter *printer)>;
void setPrinterChooser(PrinterChooser chooser);

} // namespace widgets
