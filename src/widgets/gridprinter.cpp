/*
 * Builds a printable table from a QTableWidget or an item model and prints it page by page. The
 * gridPrintTable overloads copy texts, screen widths and alignments into a GridPrintTable.
 * printGrid converts the widths to printer pixels, widens columns for the printed font, picks one
 * shrink factor and the row range of each page, then draws every page. A static chooser, when set,
 * replaces the print dialog.
 */
#include "widgets/gridprinter.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

namespace widgets {

static PrinterChooser &chooser()
{
    static PrinterChooser c;
    return c;
}

void setPrinterChooser(PrinterChooser c)
{
    chooser() = std::move(c);
}

bool choosePrinter(QPrinter *printer, QWidget *parent)
{
    if (chooser())
        return chooser()(printer);
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QString pageNumberText(const GridPrintSettings &settings, int page, int pages)
{
    QString text = settings.pagePrefix + QLatin1Char(' ') + QString::number(page);
    if (pages > 1)
        text += settings.pageSeparator + QString::number(pages);
    return text;
}

GridPrintTable gridPrintTable(const QTableWidget *grid, const QList<int> &columns,
                              const QList<QStringList> &extraRows)
{
    // No columns given means every column that is not hidden, in grid order.
    QList<int> cols = columns;
    if (cols.isEmpty())
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                cols.append(c);

    GridPrintTable t;
    t.screenDpi = grid->logicalDpiX();
    // Headers are copied only while the grid shows its header, so a hidden header prints no header
    // row; a column without a header item is labelled by its 1-based number.
    const bool header = !grid->horizontalHeader()->isHidden();
    for (int c : cols) {
        if (header) {
            const QTableWidgetItem *h = grid->horizontalHeaderItem(c);
            t.headers.append(h ? h->text() : QString::number(c + 1));
        }
        t.columnWidths.append(grid->columnWidth(c));
        // A column takes the alignment of its row-0 item; an empty grid or a missing item aligns
        // left, centred vertically.
        const QTableWidgetItem *first = grid->rowCount() > 0 ? grid->item(0, c) : nullptr;
        t.alignments.append(first ? Qt::Alignment(first->textAlignment()) : Qt::AlignLeft | Qt::AlignVCenter);
    }
    t.rows.reserve(grid->rowCount() + extraRows.size());
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        row.reserve(cols.size());
        for (int c : cols) {
            const QTableWidgetItem *item = grid->item(r, c);
            row.append(item ? item->text() : QString());
        }
        t.rows.append(row);
    }
    t.rows.append(extraRows);
    return t;
}

GridPrintTable gridPrintTable(const QAbstractItemModel *model, const QList<int> &columnWidths,
                              const QList<Qt::Alignment> &alignments, const QList<QStringList> &extraRows)
{
    GridPrintTable t;
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) {
        t.headers.append(model->headerData(c, Qt::Horizontal).toString());
        // Columns beyond the given widths get 100 screen pixels; every column of the model is
        // printed.
        t.columnWidths.append(c < columnWidths.size() ? columnWidths[c] : 100);
        t.alignments.append(c < alignments.size() ? alignments[c] : Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(model->data(model->index(r, c)).toString());
        t.rows.append(row);
    }
    t.rows.append(extraRows);
    return t;
}

namespace {

// The vertical part of an alignment, centred when none is given.
Qt::Alignment withVertical(Qt::Alignment a)
{
    // Besides centring vertically, an alignment with no horizontal part is made left-aligned.
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= Qt::AlignLeft;
    return a;
}

} // namespace

int printGrid(QPrinter *printer, const GridPrintTable &table, const GridPrintSettings &settings)
{
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setDocName(settings.title);
    QPainter painter;
    // -1 means the painter could not begin on the printer and nothing was printed.
    if (!painter.begin(printer))
        return -1;

    const qreal res = printer->resolution();
    // Converts tenths of a millimetre to printer pixels: at 600 dpi the default left margin of 100
    // becomes 100 × 600 / 254 ≈ 236 pixels.
    auto mm10 = [res](int tenths) { return tenths * res / 254.0; };
    const QRectF page(QPointF(0, 0), printer->pageLayout().paintRectPixels(int(res)).size());

    const QFontMetricsF titleMetrics(settings.titleFont, printer);
    const QFontMetricsF cellMetrics(settings.cellFont, printer);
    const qreal left = mm10(settings.leftMargin);
    const qreal available = std::max<qreal>(1, page.width() - left - mm10(settings.rightMargin));
    qreal top = mm10(settings.headerAreaHeight);
    const QRectF titleRect(left, top, available, titleMetrics.height());
    if (!settings.title.isEmpty())
        top += titleMetrics.height() + mm10(settings.titleSpacing);
    const qreal footerHeight = titleMetrics.height();
    // The bottom of the table area leaves one and a half footer heights, plus the footer space,
    // for the page number.
    const qreal bottom = page.height() - footerHeight * 1.5 - mm10(settings.footerSpace);

    // Neighbouring cells stand at least a space of the printed font apart, so that a reader (and
    // a text extractor) sees two words however wide the font that stands in for the named one.
    const qreal pad = std::max(res / 48, cellMetrics.horizontalAdvance(QLatin1Char(' ')) / 2);

    // The table is laid out at its own size and shrunk as a whole when wider than the page. The
    // widths come from the screen, measured with another font: a column whose texts are wider
    // in the printed font grows to hold them.
    const int columns = int(table.columnWidths.size());
    QList<qreal> widths;
    for (int w : table.columnWidths)
        widths.append(w * res / std::max(1, table.screenDpi));
    for (const QStringList &row : table.rows)
        for (int c = 0; c < columns && c < row.size(); ++c)
            if (!row[c].isEmpty())
                widths[c] = std::max(widths[c], std::ceil(cellMetrics.horizontalAdvance(row[c])) + 2 * pad);
    qreal tableWidth = 0;
    for (qreal w : widths)
        tableWidth += w;
    // For example, a 5000-pixel table with 4000 pixels available is drawn at 0.8; without
    // fitToWidth the scale stays 1.
    const qreal scale = settings.fitToWidth && tableWidth > available ? available / tableWidth : 1.0;
    const qreal rowHeight = std::ceil(cellMetrics.height() * 1.25);
    qreal headerHeight = 0;
    if (!table.headers.isEmpty()) {
        const QFontMetricsF hm(settings.headerFont, printer);
        headerHeight = rowHeight;
        for (int c = 0; c < columns && c < table.headers.size(); ++c) {
            // Header texts wrap to the column width less padding; the tall rectangle leaves the
            // height unbounded, and the tallest header sets the header row height.
            const QRectF r = hm.boundingRect(QRectF(0, 0, std::max<qreal>(1, widths[c] - 2 * pad), 1e6),
                                             Qt::TextWordWrap, table.headers[c]);
            headerHeight = std::max(headerHeight, std::ceil(r.height() + 2 * pad));
        }
    }
    // The painter is scaled, so the usable height is divided by the scale and a shrunk table fits
    // more rows per page; at least one row's height is kept.
    const qreal bodyHeight = std::max<qreal>(rowHeight, (bottom - top) / scale);

    // Rows per page, the header row taking its place on every page (or the first).
    QList<int> pageStarts;
    // The isEmpty condition gives an empty table one page. With a body of 1000, a header of 60 and
    // rows of 50, each page holds int(940 / 50) = 18 rows, so 40 rows start pages at 0, 18 and 36.
    // Because fit is at least 1, a header taller than the body still lets the loop advance.
    for (qsizetype row = 0; row < table.rows.size() || pageStarts.isEmpty();) {
        pageStarts.append(int(row));
        const bool header = pageStarts.size() == 1 || settings.repeatHeader;
        const int fit = std::max(1, int((bodyHeight - (header ? headerHeight : 0)) / rowHeight));
        row += fit;
    }
    const int pages = int(pageStarts.size());

    auto drawRow = [&](qreal y, qreal height, const QStringList &cells, int flags) {
        qreal x = 0;
        for (int c = 0; c < columns; ++c) {
            const Qt::Alignment a =
                withVertical(c < table.alignments.size() ? table.alignments[c] : Qt::Alignment());
            // Text is inset by pad on each side and by half a pad vertically; an empty cell draws
            // nothing but still takes its width.
            const QRectF cell(x + pad, y + pad / 2, std::max<qreal>(0, widths[c] - 2 * pad), height - pad);
            if (c < cells.size() && !cells[c].isEmpty())
                painter.drawText(cell, int(a) | flags, cells[c]);
            x += widths[c];
        }
    };

    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer->newPage();
        // The transform is reset on each page because the translate and scale below would
        // otherwise stack.
        painter.resetTransform();
        painter.setFont(settings.titleFont);
        if (!settings.title.isEmpty())
            painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             settings.title);
        // The page number is drawn in unscaled page coordinates, centred across the full page
        // width at its bottom.
        painter.drawText(QRectF(0, page.height() - footerHeight, page.width(), footerHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         pageNumberText(settings, p + 1, pages));

        painter.translate(left, top);
        painter.scale(scale, scale);
        qreal y = 0;
        if (!table.headers.isEmpty() && (p == 0 || settings.repeatHeader)) {
            painter.setFont(settings.headerFont);
            drawRow(y, headerHeight, table.headers, Qt::TextWordWrap);
            y += headerHeight;
        }
        painter.setFont(settings.cellFont);
        const int end = p + 1 < pages ? pageStarts[p + 1] : int(table.rows.size());
        for (int r = pageStarts[p]; r < end; ++r) {
            drawRow(y, rowHeight, table.rows[r], Qt::TextSingleLine);
            y += rowHeight;
        }
    }
    painter.end();
    return pages;
}

} // namespace widgets
