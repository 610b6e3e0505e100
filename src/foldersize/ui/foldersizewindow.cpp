#include "foldersize/ui/foldersizewindow.h"

#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "foldersize/engine/foldersizereport.h"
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
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

enum Column { ColFolder, ColFiles, ColBytes, ColFilesSub, ColBytesSub, ColRawBytes, ColRawBytesSub };

// A grid cell that sorts numerically when both cells hold numbers, else by character code.
// The byte cells show grouped digits but sort on their raw value, which they carry along
// (the same value as the hidden raw columns). Cells are never edited, so the key is taken
// once.
class GridItem : public QTableWidgetItem
{
public:
    explicit GridItem(const QString &text) : QTableWidgetItem(text), m_key(text)
    {
        m_value = text.toULongLong(&m_numeric);
    }
    GridItem(const QString &text, quint64 raw)
        : QTableWidgetItem(text), m_key(text), m_value(raw), m_numeric(true)
    {
    }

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

constexpr int kRowIndexRole = Qt::UserRole + 1;

Qt::Alignment columnAlignment(int column)
{
    return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom;
}

} // namespace

FolderSizeWindow::FolderSizeWindow(const QString &startFolder, QWidget *parent)
    : QDialog(parent), m_startFolder(startFolder)
{
    setObjectName(QStringLiteral("frmFolderSize"));
    setWindowTitle(QStringLiteral("Folder Sizes"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setSizeGripEnabled(false);

    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setDefaultSectionSize(20);
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = Grid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setTextElideMode(Qt::ElideNone);
    header->setFixedHeight(42);
    header->setHighlightSections(false);
    connect(header, &QHeaderView::sectionClicked, this, &FolderSizeWindow::sortOnColumn);
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column < 3)
            Grid1ColumnSize();
    });

    Grid2 = new QTableWidget(1, 3, this);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->horizontalHeader()->hide();
    Grid2->verticalHeader()->hide();
    Grid2->verticalHeader()->setDefaultSectionSize(20);
    Grid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid2->setEnabled(false);
    Grid2->setFocusPolicy(Qt::NoFocus);
    QPalette pal = Grid2->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Midlight));
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    Grid2->setPalette(pal);
    Grid2->setFixedHeight(20 + 2 * Grid2->frameWidth());
    for (int c = 0; c < 3; ++c) {
        auto *item = new QTableWidgetItem;
        item->setTextAlignment(columnAlignment(c));
        Grid2->setItem(0, c, item);
    }
    Grid2->hide();

    Status1 = new QStatusBar(this);
    Status1->setObjectName(QStringLiteral("Status1"));
    Status1->setSizeGripEnabled(false);
    m_panel0 = new QLabel(Status1);
    m_panel1 = new QLabel(Status1);
    m_panel0->setFrameShape(QFrame::StyledPanel);
    m_panel1->setFrameShape(QFrame::StyledPanel);
    Status1->installEventFilter(this);

    auto makeButton = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setFixedSize(75, 25);
        b->setAutoDefault(false);
        return b;
    };
    cmdPrint = makeButton("cmdPrint", "&Print");
    cmdExport = makeButton("cmdExport", "&Export CSV");
    cmdClose = makeButton("cmdClose", "&Close");
    cmdPrint->setEnabled(false);
    cmdExport->setEnabled(false);
    cmdClose->setEnabled(false);
    connect(cmdPrint, &QPushButton::clicked, this, &FolderSizeWindow::cmdPrintClick);
    connect(cmdExport, &QPushButton::clicked, this, &FolderSizeWindow::cmdExportClick);
    connect(cmdClose, &QPushButton::clicked, this, &FolderSizeWindow::cmdCloseClick);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(50);
    connect(m_progressTimer, &QTimer::timeout, this, &FolderSizeWindow::updateStatus);

    resize(643, 367);
}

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

void FolderSizeWindow::execute(const QString &startFolder, QWidget *parent)
{
    FolderSizeWindow form(startFolder, parent);
    form.exec();
}

QString FolderSizeWindow::statusText(int panel) const
{
    return panel == 0 ? m_panel0->text() : m_panel1->text();
}

void FolderSizeWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setWindowTitle(QStringLiteral("Folder Sizes - ") + core::displayName(m_startFolder));
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, &FolderSizeWindow::FormActivate);
    }
}

// Starts the scan; the window stays live while a worker thread reads the folders.
void FolderSizeWindow::FormActivate()
{
    m_scanning = true;
    Grid1->setRowCount(0);
    Grid2->hide();
    cmdPrint->setEnabled(false);
    cmdExport->setEnabled(false);
    cmdClose->setEnabled(false);
    setPanelWidths();
    m_panel1->setText(QStringLiteral(" Cancel"));
    QApplication::setOverrideCursor(Qt::WaitCursor);

    m_scan = std::make_unique<foldersize::FolderScan>(core::encodePath(m_startFolder));
    foldersize::FolderScan *scan = m_scan.get();
    m_thread = QThread::create([scan] { scan->run(); });
    connect(m_thread, &QThread::finished, this, &FolderSizeWindow::scanDone);
    m_progressTimer->start();
    m_thread->start();
}

void FolderSizeWindow::updateStatus()
{
    if (!m_scan)
        return;
    const QString count = QString::number(m_scan->progress());
    switch (m_scan->phase()) {
    case foldersize::FolderScan::Listing:
        m_panel0->setText(QStringLiteral(" Getting folder list: ") + count);
        break;
    case foldersize::FolderScan::Totaling:
        m_panel0->setText(QStringLiteral(" Totaling folder sizes: ") + count);
        break;
    case foldersize::FolderScan::Subtotaling:
        m_panel0->setText(QStringLiteral(" Calculating subfolder totals: ") + count);
        break;
    default:
        break;
    }
}

void FolderSizeWindow::scanDone()
{
    m_progressTimer->stop();
    m_thread->deleteLater();
    m_thread = nullptr;
    const bool canceled = m_scan->isCanceled();
    if (!canceled) {
        m_rows = m_scan->rows();
        m_totals = m_scan->totals();
        fillReport();
    } else {
        m_rows.clear();
        Grid1->setRowCount(0);
    }
    m_scan.reset();

    QApplication::restoreOverrideCursor();
    m_panel0->setText(canceled ? QStringLiteral("Report canceled") : QString());
    m_panel1->clear();
    cmdClose->setEnabled(true);
    cmdPrint->setEnabled(!canceled);
    cmdExport->setEnabled(!canceled);
    m_scanning = false;
    emit scanFinished();
}

void FolderSizeWindow::fillReport()
{
    Grid1->setUpdatesEnabled(false);
    Grid1->setColumnCount(7);
    const QStringList headers = foldersize::reportHeaders();
    for (int c = 0; c < 7; ++c) {
        auto *h = new QTableWidgetItem(c < headers.size() ? headers[c] : QString());
        h->setData(Qt::TextAlignmentRole, int(columnAlignment(c)) | Qt::TextWordWrap);
        Grid1->setHorizontalHeaderItem(c, h);
    }
    Grid1->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const foldersize::FolderRow &row = m_rows[r];
        const QString cells[7] = {row.path,
                                  QString::number(row.files),
                                  foldersize::formatBytes(row.bytes),
                                  QString::number(row.filesWithSubfolders),
                                  foldersize::formatBytes(row.bytesWithSubfolders),
                                  QString::number(row.bytes),
                                  QString::number(row.bytesWithSubfolders)};
        for (int c = 0; c < 7; ++c) {
            auto *item = c == ColBytes      ? new GridItem(cells[c], row.bytes)
                         : c == ColBytesSub ? new GridItem(cells[c], row.bytesWithSubfolders)
                                            : new GridItem(cells[c]);
            item->setTextAlignment(columnAlignment(c));
            if (c == 0)
                item->setData(kRowIndexRole, r);
            Grid1->setItem(r, c, item);
        }
    }
    const bool highDpi = Grid1->logicalDpiY() >= 120;
    const int widths[5] = {highDpi ? 410 : 290, highDpi ? 60 : 50, highDpi ? 100 : 80, 80,
                           highDpi ? 100 : 90};
    for (int c = 0; c < 5; ++c)
        Grid1->setColumnWidth(c, widths[c]);
    Grid1->setColumnHidden(ColRawBytes, true);
    Grid1->setColumnHidden(ColRawBytesSub, true);
    // The engine delivers the rows sorted ascending on the folder column.
    m_sortColumn = ColFolder;
    m_sortOrder = Qt::AscendingOrder;
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    Grid1->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
    Grid1->scrollToTop();
    Grid1->setUpdatesEnabled(true);

    Grid2->item(0, 0)->setText(foldersize::totalText(m_totals.folders));
    Grid2->item(0, 1)->setText(QString::number(m_totals.files));
    Grid2->item(0, 2)->setText(foldersize::formatBytes(m_totals.bytes));
    Grid1ColumnSize();
    Grid2->show();
    FormResize();
}

void FolderSizeWindow::sortOnColumn(int column)
{
    QHeaderView *header = Grid1->horizontalHeader();
    if (Grid1->rowCount() < 2 || !Grid1CanSort(column)) {
        header->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    Grid1->sortItems(column, m_sortOrder);
    Grid1ClickSort(column);
    header->setSortIndicator(m_sortColumn, m_sortOrder);
}

// The byte columns show grouped numbers but compare on their raw values (see GridItem), so
// every column can be sorted.
bool FolderSizeWindow::Grid1CanSort(int column) const
{
    return column >= 0 && column < Grid1->columnCount();
}

void FolderSizeWindow::Grid1ClickSort(int column)
{
    Q_UNUSED(column);
    Grid1->scrollToTop();
}

void FolderSizeWindow::Grid1ColumnSize()
{
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        Grid2->setColumnWidth(c, Grid1->columnWidth(c));
        sum += Grid1->columnWidth(c);
    }
    Grid2->setFixedWidth(sum + 6);
}

void FolderSizeWindow::setPanelWidths()
{
    const int w = Status1->width();
    m_panel0Width = int(std::lround(w * 0.85));
    m_panel0->setGeometry(0, 0, m_panel0Width, Status1->height());
    m_panel1->setGeometry(m_panel0Width, 0, w - m_panel0Width, Status1->height());
}

void FolderSizeWindow::FormResize()
{
    const int h = height(), w = width();
    const int statusHeight = 25;
    const int top = h - statusHeight - cmdPrint->height() - 3;
    const int exportLeft = w / 2 - cmdPrint->width() / 2;
    cmdExport->move(exportLeft, top);
    cmdPrint->move(exportLeft - cmdPrint->width() - 10, top);
    cmdClose->move(exportLeft + cmdExport->width() + 10, top);
    const int grid2Top = top - Grid2->height() - 6;
    Grid2->move(0, grid2Top);
    Grid1->setGeometry(0, 0, w, std::max(0, grid2Top - 3));
    Status1->setGeometry(0, h - statusHeight, w, statusHeight);
    setPanelWidths();
}

void FolderSizeWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

bool FolderSizeWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Status1 && event->type() == QEvent::MouseButtonPress)
        Status1MouseDown(int(static_cast<QMouseEvent *>(event)->position().x()));
    return QDialog::eventFilter(watched, event);
}

// A press over the " Cancel" panel stops a running scan.
void FolderSizeWindow::Status1MouseDown(int x)
{
    if (x > m_panel0Width && m_scan)
        m_scan->cancel();
}

void FolderSizeWindow::closeEvent(QCloseEvent *event)
{
    if (m_scanning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FolderSizeWindow::reject()
{
    if (!m_scanning)
        QDialog::reject();
}

void FolderSizeWindow::cmdCloseClick()
{
    close();
}

bool FolderSizeWindow::printReport(QPrinter *printer)
{
    // The empty row and the totals row are printed, not added to the table on screen.
    QList<QStringList> extra = {QStringList(5),
                                {Grid2->item(0, 0)->text(), Grid2->item(0, 1)->text(),
                                 Grid2->item(0, 2)->text(), QString(), QString()}};
    widgets::GridPrintTable table =
        widgets::gridPrintTable(Grid1, {ColFolder, ColFiles, ColBytes, ColFilesSub, ColBytesSub}, extra);
    table.alignments.clear();
    for (int c = 0; c < 5; ++c)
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

void FolderSizeWindow::cmdPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!widgets::choosePrinter(&printer, this))
        return;
    printReport(&printer);
}

bool FolderSizeWindow::exportCsv(const QString &fileName)
{
    QList<foldersize::FolderRow> rows;
    rows.reserve(Grid1->rowCount());
    for (int r = 0; r < Grid1->rowCount(); ++r) {
        const int index = Grid1->item(r, 0)->data(kRowIndexRole).toInt();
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

void FolderSizeWindow::cmdExportClick()
{
    widgets::FileDialogRequest request;
    request.kind = widgets::FileDialogRequest::SaveFile;
    request.objectName = QStringLiteral("SaveDialog1");
    request.filter = QStringLiteral("Comma-delimited files (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    const QString fileName = widgets::chooseFile(request, this);
    if (!fileName.isEmpty())
        exportCsv(fileName);
}
