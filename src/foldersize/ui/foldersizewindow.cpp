/*
 * A dialog that sizes a folder tree on a worker thread, then shows one row per folder in a
 * sortable table, a one-row totals strip under the first three columns, and a treemap of the same
 * scan, with printing and CSV export. The first showEvent queues startScan. startScan runs the
 * scan and builds the treemap model on a QThread, while a timer polls its progress. When the
 * thread finishes, scanDone fills the table and hands the scan and the model to the map. While
 * m_scanning is set, closing is refused and only the status bar's Cancel panel stops the scan.
 * Table and map stay in step through the scan row index kept in each row's first cell, with
 * m_syncing stopping the echo.
 */
#include "foldersize/ui/foldersizewindow.h"

#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "foldersize/engine/foldersizereport.h"
#include "foldersize/ui/treemapview.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"
#include "widgets/gridprinter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

// ColUnreadable is there only when the scan missed something.
enum Column {
    ColFolder,
    ColFiles,
    ColBytes,
    ColFilesSub,
    ColBytesSub,
    // The two raw columns hold the byte counts as plain digits; fillReport hides them and never
    // measures their width.
    ColRawBytes,
    ColRawBytesSub,
    ColUnreadable
};

// A grid cell that sorts numerically when both cells hold numbers, else by character code.
// The byte cells show grouped digits but sort on their raw value, which they carry along
// (the same value as the hidden raw columns). Cells are never edited, so the key is taken
// once.
class GridItem : public QTableWidgetItem
{
public:
    // The cell is numeric only when the whole text parses as an unsigned 64-bit number: "42" sorts
    // as 42, while a path or a grouped "1,234" sorts as text.
    explicit GridItem(const QString &text) : QTableWidgetItem(text), m_key(text)
    {
        m_value = text.toULongLong(&m_numeric);
    }
    // Used for the formatted byte cells: the grouped text is shown, and the raw count is used for
    // sorting.
    GridItem(const QString &text, quint64 raw)
        : QTableWidgetItem(text), m_key(text), m_value(raw), m_numeric(true)
    {
    }

    // Two numbers compare by value, so 9 sorts before 10. Anything else compares by UTF-16 code,
    // so "B" sorts before "a" and "10" before "9". A number against a text also compares as text.
    bool operator<(const QTableWidgetItem &other) const override
    {
        // Every cell of the report table is a GridItem.
        const auto *o = static_cast<const GridItem *>(&other);
        if (m_numeric && o->m_numeric)
            return m_value < o->m_value;
        return m_key.compare(o->m_key, Qt::CaseSensitive) < 0;
    }

private:
    QString m_key;
    quint64 m_value = 0;
    bool m_numeric = false;
};

// Holds the row's index into m_rows on the column-0 item, so that after sorting, export, map
// selection and table selection can still find the scan row.
constexpr int kRowIndexRole = Qt::UserRole + 1;

// Used for the header, the cells, the totals strip and the printout: the folder column on the
// left, the numbers on the right, everything on the bottom line.
Qt::Alignment columnAlignment(int column)
{
    return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom;
}

} // namespace

// Buttons start disabled and are enabled by scanDone. The children are placed by hand in
// resizeControls, not by a layout.
FolderSizeWindow::FolderSizeWindow(const QString &startFolder, QWidget *parent)
    : QDialog(parent), m_startFolder(startFolder)
{
    setObjectName(QStringLiteral("frmFolderSize"));
    setWindowTitle(QStringLiteral("Folder Sizes"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setSizeGripEnabled(false);

    // The report table and, beside it, the treemap of the same scan.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_grid = new QTableWidget(m_splitter);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setTextElideMode(Qt::ElideNone);
    header->setFixedHeight(42);
    header->setHighlightSections(false);
    connect(header, &QHeaderView::sectionClicked, this, &FolderSizeWindow::sortOnColumn);
    // The totals strip mirrors only the first three columns, so only their widths need copying.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column < 3)
            matchTotalsToColumns();
    });

    m_treemap = new foldersize::TreemapView(m_splitter);
    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(m_treemap);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    // The map selects a table row, and a table selection selects the map tile.
    connect(m_treemap, &foldersize::TreemapView::rowChosen, this, &FolderSizeWindow::selectReportRow);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &FolderSizeWindow::onTableSelection);
    // During a scan the message panel shows progress, which hover text must not overwrite.
    connect(m_treemap, &foldersize::TreemapView::hoverTextChanged, this, [this](const QString &text) {
        if (!m_scanning)
            m_messagePanel->setText(QLatin1Char(' ') + text);
    });
    connect(m_treemap, &foldersize::TreemapView::zoomChanged, this,
            [this](const QString &path) { setWindowTitle(QStringLiteral("Folder Sizes - ") + path); });

    m_totalsGrid = new QTableWidget(1, 3, this);
    m_totalsGrid->setObjectName(QStringLiteral("Grid2"));
    m_totalsGrid->horizontalHeader()->hide();
    m_totalsGrid->verticalHeader()->hide();
    m_totalsGrid->verticalHeader()->setDefaultSectionSize(20);
    m_totalsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totalsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totalsGrid->setEnabled(false);
    m_totalsGrid->setFocusPolicy(Qt::NoFocus);
    // The strip is disabled so it cannot take selection or focus; copying the active text colour
    // into the disabled palette keeps its text from looking greyed.
    QPalette pal = m_totalsGrid->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Midlight));
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    m_totalsGrid->setPalette(pal);
    // One 20-pixel row plus the frame on both sides.
    m_totalsGrid->setFixedHeight(20 + 2 * m_totalsGrid->frameWidth());
    for (int c = 0; c < 3; ++c) {
        auto *item = new QTableWidgetItem;
        item->setTextAlignment(columnAlignment(c));
        m_totalsGrid->setItem(0, c, item);
    }
    m_totalsGrid->hide();

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("Status1"));
    m_statusBar->setSizeGripEnabled(false);
    m_messagePanel = new QLabel(m_statusBar);
    m_cancelPanel = new QLabel(m_statusBar);
    m_messagePanel->setFrameShape(QFrame::StyledPanel);
    m_cancelPanel->setFrameShape(QFrame::StyledPanel);
    // The panels are plain labels with no click signal, so presses on the status bar are caught
    // here and passed to onStatusBarPressed.
    m_statusBar->installEventFilter(this);

    auto makeButton = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setFixedSize(75, 25);
        b->setAutoDefault(false);
        return b;
    };
    m_printButton = makeButton("cmdPrint", "&Print");
    m_exportButton = makeButton("cmdExport", "&Export CSV");
    m_closeButton = makeButton("cmdClose", "&Close");
    m_printButton->setEnabled(false);
    m_exportButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    connect(m_printButton, &QPushButton::clicked, this, &FolderSizeWindow::chooseAndPrint);
    connect(m_exportButton, &QPushButton::clicked, this, &FolderSizeWindow::chooseAndExport);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    m_progressTimer = new QTimer(this);
    // The GUI thread reads the scan's phase and count every 50 ms instead of taking signals from
    // the worker.
    m_progressTimer->setInterval(50);
    connect(m_progressTimer, &QTimer::timeout, this, &FolderSizeWindow::updateStatus);

    resize(643, 367);
}

// The worker holds a raw pointer to m_scan, so a thread that is still running is cancelled and
// waited for before the members are destroyed. The override cursor is restored here only if
// scanDone never ran.
FolderSizeWindow::~FolderSizeWindow()
{
    if (m_thread) {
        m_scan->cancel();
        m_thread->wait();
        delete m_thread;
    }
    if (m_scanning)
        QApplication::restoreOverrideCursor();
}

// Runs modally on a stack object and returns when the dialog closes.
void FolderSizeWindow::execute(const QString &startFolder, QWidget *parent)
{
    FolderSizeWindow window(startFolder, parent);
    window.exec();
}

QString FolderSizeWindow::statusText(int panel) const
{
    return panel == 0 ? m_messagePanel->text() : m_cancelPanel->text();
}

// Every show resets the title to the start folder. On the first show, a width of 643 splits into
// 385 and 258, and the zero-delay timer lets the window paint before the scan starts.
void FolderSizeWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setWindowTitle(QStringLiteral("Folder Sizes - ") + core::displayName(m_startFolder));
    if (!m_activated) {
        m_activated = true;
        // The table keeps the larger part; the map takes the rest until the user drags.
        m_splitter->setSizes({width() * 3 / 5, width() - width() * 3 / 5});
        QTimer::singleShot(0, this, &FolderSizeWindow::startScan);
    }
}

// Starts the scan; the window stays live while a worker thread reads the folders.
void FolderSizeWindow::startScan()
{
    // Setting m_scanning first makes close and reject refuse from this point on.
    m_scanning = true;
    m_grid->setRowCount(0);
    m_totalsGrid->hide();
    m_printButton->setEnabled(false);
    m_exportButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    setPanelWidths();
    m_cancelPanel->setText(QStringLiteral(" Cancel"));
    QApplication::setOverrideCursor(Qt::WaitCursor);

    m_treemap->clear();
    m_scan = std::make_unique<foldersize::FolderScan>(core::encodePath(m_startFolder));
    // TreemapModel needs a scan that recorded its files, so recording must be on before run.
    m_scan->setRecordFiles(true);
    foldersize::FolderScan *scan = m_scan.get();
    // The treemap's tree is built on the scan's thread too; the window takes it when the
    // thread has finished.
    m_treemapData = std::make_shared<foldersize::TreemapData>();
    // The lambda copies the raw scan pointer and its own shared_ptr to the data. The model is
    // filled only when run() reports success; otherwise it stays the default empty model.
    m_thread = QThread::create([scan, data = m_treemapData] {
        if (scan->run())
            data->model = foldersize::TreemapModel(*scan);
    });
    // finished is emitted on the worker thread, so scanDone runs queued on the window's thread
    // after the worker is done.
    connect(m_thread, &QThread::finished, this, &FolderSizeWindow::scanDone);
    m_progressTimer->start();
    m_thread->start();
}

void FolderSizeWindow::updateStatus()
{
    // A tick can still arrive before or after a scan, when there is no scan to ask.
    if (!m_scan)
        return;
    const QString count = QString::number(m_scan->progress());
    switch (m_scan->phase()) {
    case foldersize::FolderScan::Listing:
        m_messagePanel->setText(QStringLiteral(" Getting folder list: ") + count);
        break;
    case foldersize::FolderScan::Totaling:
        m_messagePanel->setText(QStringLiteral(" Totaling folder sizes: ") + count);
        break;
    case foldersize::FolderScan::Subtotaling:
        m_messagePanel->setText(QStringLiteral(" Calculating subfolder totals: ") + count);
        break;
    // Any other phase leaves the last message in place.
    default:
        break;
    }
}

// deleteLater is used because this slot is reached from the thread's own signal; clearing m_thread
// keeps the destructor from waiting on it.
void FolderSizeWindow::scanDone()
{
    m_progressTimer->stop();
    m_thread->deleteLater();
    m_thread = nullptr;
    const bool canceled = m_scan->isCanceled();
    if (!canceled) {
        // Rows and totals are copied before the scan is moved to the treemap data; after the move
        // m_scan is empty. On success the reset below does nothing; after a cancel it destroys the
        // scan.
        m_rows = m_scan->rows();
        m_totals = m_scan->totals();
        fillReport();
        m_treemapData->scan = std::move(m_scan);
        m_treemap->setData(std::move(m_treemapData));
    } else {
        m_rows.clear();
        m_totals = {};
        m_grid->setRowCount(0);
    }
    m_scan.reset();

    QApplication::restoreOverrideCursor();
    // A report that missed something never looks like a complete one.
    m_messagePanel->setText(canceled ? QStringLiteral("Report canceled")
                                     : foldersize::incompleteText(m_totals.unreadable));
    m_cancelPanel->clear();
    m_closeButton->setEnabled(true);
    m_printButton->setEnabled(!canceled);
    m_exportButton->setEnabled(!canceled);
    m_scanning = false;
    emit scanFinished();
}

// Repaints are held off while every cell is created. An incomplete scan adds the unreadable column
// as an eighth column.
void FolderSizeWindow::fillReport()
{
    m_grid->setUpdatesEnabled(false);
    const bool marked = !m_totals.isComplete();
    const int columns = marked ? 8 : 7;
    m_grid->setColumnCount(columns);
    QStringList headers = foldersize::reportHeaders();
    headers << QString() << QString() << foldersize::unreadableHeader();
    for (int c = 0; c < columns; ++c) {
        // A column without a title in the list gets an empty header.
        auto *h = new QTableWidgetItem(c < headers.size() ? headers[c] : QString());
        h->setData(Qt::TextAlignmentRole, int(columnAlignment(c)) | Qt::TextWordWrap);
        m_grid->setHorizontalHeaderItem(c, h);
    }
    m_grid->setRowCount(int(m_rows.size()));
    // The widest text of each column, so that no number is ever shown cut.
    const QFontMetrics metrics(m_grid->font());
    // Widths are measured from ColFiles on, so the folder column gets only the totals text's width
    // below and is never widened for a path.
    m_textWidths.fill(0, columns);
    for (int r = 0; r < m_rows.size(); ++r) {
        const foldersize::FolderRow &row = m_rows[r];
        // Cells are in Column order; the unreadable cell is built for every row but is used only
        // when the eighth column exists.
        const QString cells[8] = {row.path,
                                  QString::number(row.files),
                                  foldersize::formatBytes(row.bytes),
                                  QString::number(row.filesWithSubfolders),
                                  foldersize::formatBytes(row.bytesWithSubfolders),
                                  QString::number(row.bytes),
                                  QString::number(row.bytesWithSubfolders),
                                  QString::number(row.unreadableWithSubfolders)};
        for (int c = ColFiles; c < columns; ++c)
            if (c != ColRawBytes && c != ColRawBytesSub)
                m_textWidths[c] = std::max(m_textWidths[c], metrics.horizontalAdvance(cells[c]));
        for (int c = 0; c < columns; ++c) {
            // The byte columns sort on their raw counts; every other cell decides from its own
            // text.
            auto *item = c == ColBytes      ? new GridItem(cells[c], row.bytes)
                         : c == ColBytesSub ? new GridItem(cells[c], row.bytesWithSubfolders)
                                            : new GridItem(cells[c]);
            item->setTextAlignment(columnAlignment(c));
            if (c == 0)
                item->setData(kRowIndexRole, r);
            m_grid->setItem(r, c, item);
        }
    }
    // At a logical DPI of 96 the defaults are 290, 50, 80, 80 and 90; at 120 or more they are
    // wider. The unreadable column takes the files-with-subfolders width, and fitColumnsToText may
    // widen any of them.
    const bool highDpi = m_grid->logicalDpiY() >= 120;
    const int widths[5] = {highDpi ? 410 : 290, highDpi ? 60 : 50, highDpi ? 100 : 80, 80,
                           highDpi ? 100 : 90};
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    if (marked)
        m_grid->setColumnWidth(ColUnreadable, widths[ColFilesSub]);
    m_grid->setColumnHidden(ColRawBytes, true);
    m_grid->setColumnHidden(ColRawBytesSub, true);
    // The engine delivers the rows sorted ascending on the folder column.
    m_sortColumn = ColFolder;
    m_sortOrder = Qt::AscendingOrder;
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
    m_grid->scrollToTop();
    m_grid->setUpdatesEnabled(true);

    m_totalsGrid->item(0, 0)->setText(foldersize::totalText(m_totals.folders));
    m_totalsGrid->item(0, 1)->setText(QString::number(m_totals.files));
    m_totalsGrid->item(0, 2)->setText(foldersize::formatBytes(m_totals.bytes));
    // The totals row takes the first three columns' widths, so its texts count for them too.
    const QFontMetrics totalsMetrics(m_totalsGrid->font());
    for (int c = 0; c < 3; ++c)
        m_textWidths[c] =
            std::max(m_textWidths[c], totalsMetrics.horizontalAdvance(m_totalsGrid->item(0, c)->text()));
    fitColumnsToText();
    matchTotalsToColumns();
    m_totalsGrid->show();
    resizeControls();
}

// With fewer than two rows or a column outside the grid, the stored indicator is set again and
// nothing is sorted. Otherwise a click on the column sorted ascending turns it descending, and any
// other click sorts ascending: folder ascending, then folder gives descending, then bytes gives
// ascending.
void FolderSizeWindow::sortOnColumn(int column)
{
    QHeaderView *header = m_grid->horizontalHeader();
    if (m_grid->rowCount() < 2 || !canSortOn(column)) {
        header->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    m_grid->sortItems(column, m_sortOrder);
    fitColumnsToText();
    m_grid->scrollToTop();
    header->setSortIndicator(m_sortColumn, m_sortOrder);
}

// The byte columns show grouped numbers but compare on their raw values (see GridItem), so
// every column can be sorted.
bool FolderSizeWindow::canSortOn(int column) const
{
    return column >= 0 && column < m_grid->columnCount();
}

// The strip takes the first three column widths plus 6 pixels, e.g. 290 + 50 + 80 + 6 = 426.
void FolderSizeWindow::matchTotalsToColumns()
{
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        m_totalsGrid->setColumnWidth(c, m_grid->columnWidth(c));
        sum += m_grid->columnWidth(c);
    }
    m_totalsGrid->setFixedWidth(sum + 6);
}

// Widens every column whose widest text (folder paths aside) does not fit, the grid line
// and the text margins of the item views' style included; it never narrows a column. A text
// wider than its cell wraps anywhere, and a cell aligned to the bottom then shows only its
// last digits: "904,976,767" for 9,904,976,767.
void FolderSizeWindow::fitColumnsToText()
{
    // If the style reports a focus margin of 2, the margin is 2·3 + 1 + 2 = 9 pixels. A width of
    // zero means unmeasured, so the folder column and the raw columns are never touched here.
    constexpr int kSlack = 2; // the text layout may round a little above the font's advance
    const int margin =
        2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1) + 1 + kSlack;
    for (int c = 0; c < m_textWidths.size() && c < m_grid->columnCount(); ++c)
        if (m_textWidths[c] > 0 && m_grid->columnWidth(c) < m_textWidths[c] + margin)
            m_grid->setColumnWidth(c, m_textWidths[c] + margin);
}

// The Cancel panel starts at 85% of the status bar: 643 pixels gives lround(546.55) = 547.
// onStatusBarPressed compares with `>`, so a press exactly at 547 does not cancel.
void FolderSizeWindow::setPanelWidths()
{
    const int w = m_statusBar->width();
    m_cancelPanelLeft = int(std::lround(w * 0.85));
    m_messagePanel->setGeometry(0, 0, m_cancelPanelLeft, m_statusBar->height());
    m_cancelPanel->setGeometry(m_cancelPanelLeft, 0, w - m_cancelPanelLeft, m_statusBar->height());
}

// Lays out from the bottom up: the status bar takes the last 25 pixels, the buttons sit 3 above it
// with Export centred and 10 pixels between buttons, the totals strip 6 above the buttons, and the
// splitter fills the rest, never below zero. Example: height 367 with 25-pixel buttons puts them
// at y 314.
void FolderSizeWindow::resizeControls()
{
    const int h = height(), w = width();
    const int statusHeight = 25;
    const int top = h - statusHeight - m_printButton->height() - 3;
    const int exportLeft = w / 2 - m_printButton->width() / 2;
    m_exportButton->move(exportLeft, top);
    m_printButton->move(exportLeft - m_printButton->width() - 10, top);
    m_closeButton->move(exportLeft + m_exportButton->width() + 10, top);
    const int totalsTop = top - m_totalsGrid->height() - 6;
    m_totalsGrid->move(0, totalsTop);
    m_splitter->setGeometry(0, 0, w, std::max(0, totalsTop - 3));
    m_statusBar->setGeometry(0, h - statusHeight, w, statusHeight);
    setPanelWidths();
}

void FolderSizeWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    resizeControls();
}

// The press is only observed, then passed on unchanged.
bool FolderSizeWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusBar && event->type() == QEvent::MouseButtonPress)
        onStatusBarPressed(int(static_cast<QMouseEvent *>(event)->position().x()));
    return QDialog::eventFilter(watched, event);
}

// A press over the " Cancel" panel stops a running scan.
void FolderSizeWindow::onStatusBarPressed(int x)
{
    if (x > m_cancelPanelLeft && m_scan)
        m_scan->cancel();
}

// While scanning, the window refuses to close; only the Cancel panel ends the scan, and scanDone
// enables Close.
void FolderSizeWindow::closeEvent(QCloseEvent *event)
{
    if (m_scanning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape also goes through reject, so it too is refused while scanning.
void FolderSizeWindow::reject()
{
    if (!m_scanning)
        QDialog::reject();
}

// The printed title is the current window title, which follows the map's zoom path once
// zoomChanged has fired. A negative result from printGrid means printing never started.
bool FolderSizeWindow::printReport(QPrinter *printer)
{
    // The empty row and the totals row are printed, not added to the table on screen. An
    // incomplete report prints its unreadable counts too.
    const bool marked = m_grid->columnCount() > ColUnreadable;
    QList<int> columns = {ColFolder, ColFiles, ColBytes, ColFilesSub, ColBytesSub};
    // The first extra row has five blank cells; the second holds the three totals and two blanks.
    QList<QStringList> extra = {QStringList(5),
                                {m_totalsGrid->item(0, 0)->text(), m_totalsGrid->item(0, 1)->text(),
                                 m_totalsGrid->item(0, 2)->text(), QString(), QString()}};
    if (marked) {
        columns << ColUnreadable;
        extra[0] << QString();
        extra[1] << QString::number(m_totals.unreadable);
    }
    widgets::GridPrintTable table = widgets::gridPrintTable(m_grid, columns, extra);
    table.alignments.clear();
    for (int c : columns)
        table.alignments.append(columnAlignment(c));
    widgets::GridPrintSettings settings;
    settings.title = windowTitle();
    if (widgets::printGrid(printer, table, settings) < 0) {
        widgets::AppMessageBox(QStringLiteral("The printer could not be started."), QString(),
                               core::MbIconError);
        return false;
    }
    return true;
}

void FolderSizeWindow::chooseAndPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!widgets::choosePrinter(&printer, this))
        return;
    printReport(&printer);
}

// Rows are exported in the table's current sort order, taken through each first cell's row index.
// An index outside m_rows is skipped.
bool FolderSizeWindow::exportCsv(const QString &fileName)
{
    QList<foldersize::FolderRow> rows;
    rows.reserve(m_grid->rowCount());
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const int index = m_grid->item(r, 0)->data(kRowIndexRole).toInt();
        if (index >= 0 && index < m_rows.size())
            rows.append(m_rows[index]);
    }
    const QString error =
        foldersize::writeCsvFile(fileName, foldersize::csvText(foldersize::csvTable(rows, m_totals)));
    if (!error.isEmpty()) {
        widgets::AppMessageBox(error, QString(), core::MbIconError);
        return false;
    }
    return true;
}

void FolderSizeWindow::chooseAndExport()
{
    widgets::FileDialogRequest request;
    request.kind = widgets::FileDialogRequest::SaveFile;
    request.objectName = QStringLiteral("SaveDialog1");
    request.filter = QStringLiteral("Comma-delimited files (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    const QString fileName = widgets::chooseFile(request, this);
    // An empty name means the dialog was dismissed, so nothing is written.
    if (!fileName.isEmpty())
        exportCsv(fileName);
}

// A tile chosen on the map selects its folder's row, wherever sorting has put it.
void FolderSizeWindow::selectReportRow(qint32 row)
{
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        if (m_grid->item(r, 0)->data(kRowIndexRole).toInt() == row) {
            m_syncing = true;
            m_grid->selectRow(r);
            m_grid->scrollToItem(m_grid->item(r, 0));
            m_syncing = false;
            return;
        }
    }
}

void FolderSizeWindow::onTableSelection()
{
    if (m_syncing)
        return;
    // The current row's scan index, not its position in the view, is what the map is told.
    const int r = m_grid->currentRow();
    if (r >= 0 && m_grid->item(r, 0))
        m_treemap->selectRow(m_grid->item(r, 0)->data(kRowIndexRole).toInt());
}
