#pragma once
// The folder size report: scans a folder on a worker thread and shows one row per folder
// below it with a totals row, sortable, printable and exportable as CSV.
#include "foldersize/engine/folderscan.h"

#include <QDialog>
#include <memory>

class QLabel;
class QSplitter;
namespace foldersize {
class TreemapView;
struct TreemapData;
} // namespace foldersize
class QPushButton;
class QStatusBar;
class QTableWidget;
class QThread;
class QTimer;

class FolderSizeWindow : public QDialog
{
    Q_OBJECT
public:
    explicit FolderSizeWindow(const QString &startFolder, QWidget *parent = nullptr);
    ~FolderSizeWindow() override;

    // Opens the report modally for `startFolder` and returns when the user closes it.
    static void execute(const QString &startFolder, QWidget *parent);

    bool isScanning() const { return m_scanning; }
    QString statusText(int panel) const;
    int cancelPanelLeft() const { return m_cancelPanelLeft; }
    foldersize::TreemapView *treemap() const { return m_treemap; }

    // A header click on `column`: sorts the folder rows when there are at least two.
    void sortOnColumn(int column);
    // Writes the report as CSV to `fileName`; failures are shown in the error box.
    bool exportCsv(const QString &fileName);
    // Prints the report on a printer already chosen.
    bool printReport(class QPrinter *printer);

signals:
    void scanFinished();

public slots:
    // The Print and Export CSV buttons: ask for a printer or a file name, then do the work.
    void chooseAndPrint();
    void chooseAndExport();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void startScan();
    void resizeControls();
    void onStatusBarPressed(int x);
    bool canSortOn(int column) const;
    void matchTotalsToColumns();
    void fitColumnsToText();
    void updateStatus();
    void scanDone();
    void fillReport();
    void setPanelWidths();
    void selectReportRow(qint32 row);
    void onTableSelection();

    QString m_startFolder;
    QSplitter *m_splitter;
    QTableWidget *m_grid;
    foldersize::TreemapView *m_treemap;
    std::shared_ptr<foldersize::TreemapData> m_treemapData; // built by the scan's thread
    bool m_syncing = false;
    QTableWidget *m_totalsGrid;
    QStatusBar *m_statusBar;
    QLabel *m_messagePanel;
    QLabel *m_cancelPanel;
    QPushButton *m_printButton;
    QPushButton *m_exportButton;
    QPushButton *m_closeButton;
    QTimer *m_progressTimer;
    std::unique_ptr<foldersize::FolderScan> m_scan;
    QThread *m_thread = nullptr;
    QList<foldersize::FolderRow> m_rows;
    foldersize::Totals m_totals;
    QList<int> m_textWidths; // per column, the widest text it holds (0: not fitted)
    bool m_scanning = false;
    bool m_activated = false;
    int m_cancelPanelLeft = 0;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
