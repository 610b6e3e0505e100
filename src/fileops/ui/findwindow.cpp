/*
 * Searches a folder tree for names matching a pattern and lists the hits in a sortable table. Each
 * search runs FindFiles on a QtConcurrent thread. Its result batches and its end are posted back
 * to the main thread through the application object, with the window held by QPointer. A
 * generation counter, raised by each start and each stop, makes the window drop anything from an
 * older search. Activating a hit shows it in the host's active explorer window and selects it once
 * that window has listed the folder.
 */
#include "fileops/ui/findwindow.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "fileops/engine/findfiles.h"
#include "widgets/commandhost.h"
#include "widgets/filedialogs.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Column order matches the header labels set in the constructor.
enum Column { NameCol, FolderCol, SizeCol, DateCol };
// The full path is kept on the name cell under its own role, separate from the Qt::UserRole sort
// values of the size and date cells.
constexpr int PathRole = Qt::UserRole + 1;

// Sorts the size and date columns by their values, not their texts.
class HitItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // Size and date compare the numbers stored under Qt::UserRole, so 900 bytes sorts below 1
        // KiB. Other columns use locale-aware text order.
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (c == SizeCol || c == DateCol)
            return data(c, Qt::UserRole).toLongLong() < other.data(c, Qt::UserRole).toLongLong();
        return text(c).localeAwareCompare(other.text(c)) < 0;
    }
};
} // namespace

// A top-level window (Qt::Window) that deletes itself when closed. An empty folder starts the
// search at the home directory.
FindWindow::FindWindow(const QString &folder, widgets::CommandHost *host, QWidget *parent)
    : QWidget(parent, Qt::Window), m_host(host)
{
    setObjectName(QStringLiteral("frmFind"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find"));
    resize(640, 420);

    auto *grid = new QGridLayout(this);
    auto *lblName = new QLabel(QStringLiteral("&Named:"), this);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setPlaceholderText(QStringLiteral("*.txt; report?.doc"));
    lblName->setBuddy(txtName);
    auto *lblFolder = new QLabel(QStringLiteral("&Look in:"), this);
    txtFolder = new QLineEdit(folder.isEmpty() ? QDir::homePath() : folder, this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    lblFolder->setBuddy(txtFolder);
    cmdBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdFind = new QPushButton(QStringLiteral("Find &Now"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    cmdStop = new QPushButton(QStringLiteral("&Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setEnabled(false);
    lstResults = new QTreeWidget(this);
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("In Folder"), QStringLiteral("Size"),
                                 QStringLiteral("Modified")});
    lstResults->setRootIsDecorated(false);
    lstResults->setUniformRowHeights(true);
    // Sorting stays off while a search fills the list and is turned on when it ends or stops.
    lstResults->setSortingEnabled(false);
    lstResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstResults->header()->resizeSection(NameCol, 200);
    lstResults->header()->resizeSection(FolderCol, 240);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);

    grid->addWidget(lblName, 0, 0);
    grid->addWidget(txtName, 0, 1);
    grid->addWidget(cmdFind, 0, 2);
    grid->addWidget(lblFolder, 1, 0);
    grid->addWidget(txtFolder, 1, 1);
    grid->addWidget(cmdStop, 1, 2);
    grid->addWidget(cmdBrowse, 2, 2);
    grid->addWidget(lstResults, 3, 0, 1, 3);
    grid->addWidget(lblStatus, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    connect(cmdFind, &QPushButton::clicked, this, &FindWindow::startSearch);
    connect(txtName, &QLineEdit::returnPressed, this, &FindWindow::startSearch);
    connect(txtFolder, &QLineEdit::returnPressed, this, &FindWindow::startSearch);
    connect(cmdStop, &QPushButton::clicked, this, &FindWindow::stopSearch);
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        widgets::FileDialogRequest request;
        request.kind = widgets::FileDialogRequest::ExistingFolder;
        request.caption = QStringLiteral("Look in");
        request.folder = txtFolder->text();
        const QString dir = widgets::chooseFile(request, this);
        if (!dir.isEmpty())
            txtFolder->setText(dir);
    });
    connect(lstResults, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item, int) { showItem(item->data(NameCol, PathRole).toString()); });
}

// Cancels and then waits, so the worker thread is finished before the window's members are
// destroyed.
FindWindow::~FindWindow()
{
    if (m_search)
        m_search->cancel();
    m_future.waitForFinished();
}

FindWindow *FindWindow::showFor(const QString &folder, widgets::CommandHost *host)
{
    auto *w = new FindWindow(folder, host, host ? host->dialogParent() : nullptr);
    w->show();
    w->txtName->setFocus();
    return w;
}

void FindWindow::startSearch()
{
    // Any running search is stopped first, raising the generation so its late results are dropped.
    stopSearch();
    const QString folder = txtFolder->text().trimmed();
    const QString pattern = txtName->text().trimmed();
    // The list is cleared before the checks, so a refused start leaves an empty table with the
    // reason in the status line.
    lstResults->clear();
    if (pattern.isEmpty()) {
        lblStatus->setText(QStringLiteral("Type a name to look for, such as *.txt."));
        return;
    }
    if (!core::pathInfo(folder).isDir) {
        lblStatus->setText(
            QStringLiteral("The folder \"%1\" does not exist.").arg(core::displayName(folder)));
        return;
    }
    lstResults->setSortingEnabled(false);
    const quint64 gen = ++m_generation;
    auto search = std::make_shared<fileops::FindFiles>(folder, pattern);
    QPointer<FindWindow> self(this);
    // The hook may run off the main thread, so it only posts the hits. The QPointer check and the
    // generation check in addHits drop them if the window is gone or the search is old.
    search->setBatchHook([self, gen](const QList<fileops::FindHit> &hits) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gen, hits] {
                if (self)
                    self->addHits(gen, hits);
            },
            Qt::QueuedConnection);
    });
    m_search = search;
    m_searching = true;
    cmdStop->setEnabled(true);
    lblStatus->setText(QStringLiteral("Searching..."));
    // `done` false means FindFiles did not complete, reported to finish as cancelled. The count of
    // unreadable entries is taken on the worker thread.
    m_future = QtConcurrent::run([self, gen, search] {
        const bool done = search->run();
        const int unreadable = int(search->unreadable().size());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gen, done, unreadable] {
                if (self)
                    self->finish(gen, !done, unreadable);
            },
            Qt::QueuedConnection);
    });
}

void FindWindow::stopSearch()
{
    // m_search stays set after a search ends; m_searching tells whether one is still running, so
    // the status text and signal come only once.
    if (!m_search)
        return;
    m_search->cancel();
    if (m_searching) {
        m_searching = false;
        ++m_generation; // late batches of the stopped search are dropped
        cmdStop->setEnabled(false);
        lblStatus->setText(QStringLiteral("%1 found; search stopped.").arg(lstResults->topLevelItemCount()));
        lstResults->setSortingEnabled(true);
        Q_EMIT searchFinished();
    }
}

void FindWindow::addHits(quint64 generation, const QList<fileops::FindHit> &hits)
{
    // Batches from a stopped or replaced search carry an older generation and are ignored.
    if (generation != m_generation)
        return;
    const QLocale locale;
    QList<QTreeWidgetItem *> items;
    items.reserve(hits.size());
    for (const fileops::FindHit &h : hits) {
        auto *item = new HitItem;
        item->setText(NameCol, core::displayName(core::fileNameOf(h.path)));
        item->setData(NameCol, PathRole, h.path);
        item->setText(FolderCol, core::displayName(core::folderOf(h.path)));
        // Folders show no size text, but their size value still goes into the sort data.
        item->setText(SizeCol, h.isDir ? QString() : locale.formattedDataSize(h.size));
        item->setData(SizeCol, Qt::UserRole, h.size);
        item->setTextAlignment(SizeCol, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(DateCol,
                      locale.toString(QDateTime::fromMSecsSinceEpoch(h.mtime), QLocale::ShortFormat));
        item->setData(DateCol, Qt::UserRole, h.mtime);
        item->setIcon(
            NameCol, QIcon::fromTheme(h.isDir ? QStringLiteral("folder") : QStringLiteral("text-x-generic")));
        items << item;
    }
    lstResults->addTopLevelItems(items);
    lblStatus->setText(QStringLiteral("Searching... %1 found").arg(lstResults->topLevelItemCount()));
}

void FindWindow::finish(quint64 generation, bool cancelled, int unreadable)
{
    if (generation != m_generation)
        return;
    m_searching = false;
    cmdStop->setEnabled(false);
    const int n = lstResults->topLevelItemCount();
    // For example, 5 hits, a stop and 3 unreadable entries give "5 items found; search stopped;
    // some folders could not be searched (3 items could not be read)."
    QString text = n == 1 ? QStringLiteral("1 item found") : QStringLiteral("%1 items found").arg(n);
    if (cancelled)
        text += QStringLiteral("; search stopped");
    // Never a plain count of matches when part of the tree went unsearched.
    if (unreadable > 0)
        text += unreadable == 1
                    ? QStringLiteral("; some folders could not be searched (1 item could not be read)")
                    : QStringLiteral("; some folders could not be searched (%1 items could not be read)")
                          .arg(unreadable);
    lblStatus->setText(text + QLatin1Char('.'));
    lstResults->setSortingEnabled(true);
    Q_EMIT searchFinished();
}

void FindWindow::showItem(const QString &path)
{
    // Without a host or an active explorer window, activating a hit does nothing.
    ExplorerWindow *child = m_host ? m_host->activeExplorer() : nullptr;
    if (!child)
        return;
    const QString folder = core::folderOf(path);
    const QString name = core::fileNameOf(path);
    QPointer<ExplorerWindow> target(child);
    // Holds the window by QPointer, so a window closed before the listing ends is skipped. A name
    // no longer in the list (row below 0) selects nothing.
    auto select = [target, name] {
        if (!target)
            return;
        explorer::FileListView *list = target->list();
        const int row = list->model()->rowOfName(name);
        if (row < 0)
            return;
        list->deselectAll();
        list->setSelected(row, true);
        if (QAbstractItemView *view = list->currentView()) {
            const QModelIndex index = list->model()->index(row, 0);
            view->setCurrentIndex(index);
            // Selected again after setCurrentIndex, which may change the view's selection.
            list->setSelected(row, true);
            view->scrollTo(index);
            view->setFocus();
        }
    };
    m_host->showExplorerWindow(child);
    // Selection happens at once only when the window already shows that folder and is not filling.
    // Otherwise it waits for the next complete listing after navigating.
    if (child->list()->folder() == folder && !child->isFilling()) {
        select();
        return;
    }
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(child, &ExplorerWindow::listFillComplete, this, [conn, select] {
        QObject::disconnect(*conn);
        select();
    });
    child->navigateTo(folder);
}

void FindWindow::closeEvent(QCloseEvent *event)
{
    // Stopping first ends the search and emits searchFinished if one was running, before the
    // window is deleted.
    stopSearch();
    QWidget::closeEvent(event);
}
