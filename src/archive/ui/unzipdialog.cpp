/*
 * Shows an archive's entries and extracts them. The constructor builds the widgets and calls
 * load(), which reads the archive on a worker into a Listing. When the worker finishes,
 * showListing fills the grid and listingReady is emitted; waitForListing, and through it execute,
 * wait on that signal. execute refuses an unreadable archive with a message before the dialog is
 * shown. cmdExtractClick gathers the ticked indices, the destination and the options, then runs an
 * UnzipJob over the already open archive under a progress window, sending its password, conflict
 * and error questions to dialogs on the window thread; m_running and m_runner let Cancel stop the
 * job.
 */
#include "archive/ui/unzipdialog.h"

#include "archive/engine/zipnames.h"
#include "archive/ui/archiveoutcome.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "fileops/ui/conflictdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"
#include "widgets/foldertreefocus.h"
#include "widgets/jobprogressdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Title of every warning box this dialog shows.
const QString kZipError = QStringLiteral("Zip Error");

// A cell that sorts as the grid's text comparison: both texts upper-cased.
class TextItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Compares as text, so the size column sorts as text too: "10" comes before "9" because '1' <
    // '9'.
    bool operator<(const QTableWidgetItem &other) const override
    {
        return text().toUpper() < other.text().toUpper();
    }
};

} // namespace

// What the worker read: the grid's texts, made there too (a large archive has many rows).
struct UnzipDialog::Listing
{
    // True only when the archive opened; rows and zip are filled only then.
    bool ok = false;
    // Copied from the reader on failure so execute can show fixed wording instead of error.
    bool notAZip = false;
    QString error;
    struct Row
    {
        // The entry's index in the archive, stored in the tick cell so the choice survives any
        // sort of the grid.
        qint64 index = 0;
        QString name, date, size, folder;
    };
    QList<Row> rows;
    // Kept open for the extraction, which then reads it no more.
    std::shared_ptr<archive::ZipArchive> zip;

    // Runs on a worker thread. On an open failure it copies notAZip and errorText and leaves zip
    // null. Otherwise it makes one row per entry: name and folder parts through displayName, date
    // through zipDateText, size as a plain number. The result is const, so the window thread only
    // reads it.
    static std::shared_ptr<const Listing> read(const QString &path)
    {
        auto listing = std::make_shared<Listing>();
        auto zip = std::make_shared<archive::ZipArchive>();
        if (!zip->open(path)) {
            listing->notAZip = zip->notAZip();
            listing->error = zip->errorText();
            return listing;
        }
        listing->ok = true;
        listing->zip = zip;
        listing->rows.reserve(zip->entries().size());
        for (const archive::ZipEntry &e : zip->entries())
            listing->rows.append({e.index, core::displayName(archive::namePart(e.name)),
                                  archive::zipDateText(e.modified()), QString::number(e.size),
                                  core::displayName(archive::folderPart(e.name))});
        return listing;
    }
};

// load() runs at the end, so reading starts before execute shows the dialog and may finish first.
UnzipDialog::UnzipDialog(const QString &archive, QWidget *parent, widgets::RunningJobs *jobs)
    : QDialog(parent), m_archive(archive), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmUnzip"));
    setModal(true);
    resize(522, 347);

    grpZipFile = new QGroupBox(QStringLiteral(" Contents of Zip File "), this);
    grpZipFile->setObjectName(QStringLiteral("grpZipFile"));
    Grid1 = new QTableWidget(grpZipFile);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setColumnCount(5);
    Grid1->setHorizontalHeaderLabels({QString(), QStringLiteral("File Name"), QStringLiteral("Date"),
                                      QStringLiteral("Orig. Size"), QStringLiteral("Path")});
    Grid1->verticalHeader()->hide();
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSortingEnabled(true);
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    auto *gridBox = new QVBoxLayout(grpZipFile);
    gridBox->addWidget(Grid1);
    auto *selectRow = new QHBoxLayout;
    cmdSelectAll = new QPushButton(QStringLiteral("&Select All"), grpZipFile);
    cmdSelectAll->setObjectName(QStringLiteral("cmdSelectAll"));
    cmdDeselectAll = new QPushButton(QStringLiteral("&Deselect All"), grpZipFile);
    cmdDeselectAll->setObjectName(QStringLiteral("cmdDeselectAll"));
    selectRow->addWidget(cmdSelectAll);
    selectRow->addWidget(cmdDeselectAll);
    selectRow->addStretch();
    gridBox->addLayout(selectRow);

    GroupBox1 = new QGroupBox(QStringLiteral(" Select Destination Folder "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_folders = new QFileSystemModel(this);
    // Folders only, dot entries excluded and hidden folders included; read-only so the tree cannot
    // rename or delete.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_folders->setReadOnly(true);
    m_folders->setRootPath(QStringLiteral("/"));
    treeDest = new QTreeView(GroupBox1);
    treeDest->setObjectName(QStringLiteral("treeDest"));
    treeDest->setModel(m_folders);
    treeDest->setHeaderHidden(true);
    // Only the name column stays visible; the model's size, type and date columns are hidden.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        treeDest->hideColumn(c);
    treeDest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(GroupBox1))->addWidget(treeDest);

    grpFiles = new QGroupBox(QStringLiteral(" Files to extract "), this);
    grpFiles->setObjectName(QStringLiteral("grpFiles"));
    m_allFiles = new QRadioButton(QStringLiteral("All files"), grpFiles);
    m_selectedFiles = new QRadioButton(QStringLiteral("Selected files only"), grpFiles);
    // "All files" is the default, so an untouched tick column still extracts every entry.
    m_allFiles->setChecked(true);
    auto *filesBox = new QVBoxLayout(grpFiles);
    filesBox->addWidget(m_allFiles);
    filesBox->addWidget(m_selectedFiles);

    grpOptions = new QGroupBox(QStringLiteral(" Options "), this);
    grpOptions->setObjectName(QStringLiteral("grpOptions"));
    chkOverwrite = new QCheckBox(QStringLiteral("Overwrite existing files"), grpOptions);
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    chkSkipOlder = new QCheckBox(QStringLiteral("Skip older files"), grpOptions);
    chkSkipOlder->setObjectName(QStringLiteral("chkSkipOlder"));
    chkPaths = new QCheckBox(QStringLiteral("Use path names"), grpOptions);
    chkPaths->setObjectName(QStringLiteral("chkPaths"));
    chkPaths->setChecked(true);
    auto *optionsBox = new QVBoxLayout(grpOptions);
    optionsBox->addWidget(chkOverwrite);
    optionsBox->addWidget(chkSkipOlder);
    optionsBox->addWidget(chkPaths);

    cmdExtract = new QPushButton(QStringLiteral("&Extract"), this);
    cmdExtract->setObjectName(QStringLiteral("cmdExtract"));
    cmdExtract->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Status1 = new QLabel(this);
    Status1->setObjectName(QStringLiteral("Status1"));

    auto *grid = new QGridLayout(this);
    // The entry grid spans the left column. The destination tree sits across both right columns,
    // with file choice and options side by side below it and the buttons under them. The status
    // line spans the bottom.
    grid->addWidget(grpZipFile, 0, 0, 3, 1);
    grid->addWidget(GroupBox1, 0, 1, 1, 2);
    grid->addWidget(grpFiles, 1, 1);
    grid->addWidget(grpOptions, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdExtract);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 2, 1, 1, 2);
    grid->addWidget(Status1, 3, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    connect(cmdSelectAll, &QPushButton::clicked, this, &UnzipDialog::cmdSelectAllClick);
    connect(cmdDeselectAll, &QPushButton::clicked, this, &UnzipDialog::cmdDeselectAllClick);
    connect(cmdExtract, &QPushButton::clicked, this, &UnzipDialog::cmdExtractClick);
    // Cancel goes through the overridden reject, which cancels a running job instead of closing.
    connect(cmdCancel, &QPushButton::clicked, this, &UnzipDialog::reject);

    load();
}

UnzipDialog::~UnzipDialog() = default;

int UnzipDialog::execute(const QString &archive, bool fromPreview, QWidget *parent,
                         widgets::RunningJobs *jobs)
{
    UnzipDialog dialog(archive, parent, jobs);
    // waitForListing runs an event loop, so the worker's finished signal can be delivered while
    // the busy cursor shows.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool readable = dialog.waitForListing();
    QApplication::restoreOverrideCursor();
    if (!readable) {
        // A file that is not a zip gets fixed wording; any other failure shows the reader's own
        // errorText.
        widgets::AppMessageBox(dialog.m_listing->notAZip
                                   ? QStringLiteral("The selected file is not a Zip file")
                                   : dialog.m_listing->error,
                               kZipError, core::MbIconWarning);
        return QDialog::Rejected;
    }
    dialog.FromPreview = fromPreview;
    return dialog.exec();
}

void UnzipDialog::load()
{
    Status1->clear();
    const QString name = core::displayName(core::fileNameOf(m_archive));
    setWindowTitle(QStringLiteral(" Extract From Zip File - ") + name + QStringLiteral(" "));
    // The destination starts at the archive's own folder.
    setDestinationFolder(core::folderOf(m_archive));

    // Opening may join a split set or wait on a slow disk: never on the window's thread.
    m_loading = true;
    // Extract stays disabled until the listing arrives; cmdExtractClick also checks m_loading,
    // since it is a public slot.
    cmdExtract->setEnabled(false);
    auto *watcher = new QFutureWatcher<std::shared_ptr<const Listing>>(this);
    connect(watcher, &QFutureWatcher<std::shared_ptr<const Listing>>::finished, this, [this, watcher] {
        // Runs on the window thread. m_listing and m_loading are set before listingReady is
        // emitted, so a waitForListing woken by it finds the result.
        m_listing = watcher->result();
        watcher->deleteLater();
        m_loading = false;
        showListing();
        emit listingReady();
    });
    // QtConcurrent::run copies the path into the task and runs read on the global thread pool.
    watcher->setFuture(QtConcurrent::run(&Listing::read, m_archive));
}

bool UnzipDialog::waitForListing()
{
    // If the finished signal was already handled, no loop is entered. Otherwise the connection is
    // made before exec, and the signal can only arrive while that loop processes events, so it
    // cannot be missed.
    if (m_loading) {
        QEventLoop loop;
        connect(this, &UnzipDialog::listingReady, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_listing && m_listing->ok;
}

void UnzipDialog::showListing()
{
    // After a failed read, Extract stays disabled and the grid stays empty.
    if (!m_listing->ok) {
        Status1->setText(m_listing->error);
        return; // left as far as it got
    }
    const QList<Listing::Row> &rows = m_listing->rows;
    const QString name = core::displayName(core::fileNameOf(m_archive));
    grpZipFile->setTitle(QStringLiteral(" Contents of ") + name + QStringLiteral(" (") +
                         QString::number(rows.size()) + QStringLiteral(" files) "));
    // Sorting is off while filling; with it on, each setItem could re-sort rows mid-fill and later
    // items would land in the wrong rows.
    Grid1->setSortingEnabled(false);
    Grid1->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const Listing::Row &r = rows[row];
        // The tick cell holds the check state and, in UserRole, the entry index; the other four
        // cells are text only.
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(Qt::Unchecked);
        tick->setData(Qt::UserRole, r.index);
        Grid1->setItem(row, 0, tick);
        Grid1->setItem(row, 1, new TextItem(r.name));
        Grid1->setItem(row, 2, new TextItem(r.date));
        Grid1->setItem(row, 3, new TextItem(r.size));
        Grid1->setItem(row, 4, new TextItem(r.folder));
    }
    Grid1->resizeColumnsToContents();
    // Column 0 is narrowed to just a check box after the other columns fit their contents.
    Grid1->setColumnWidth(0, 21);
    Grid1->setSortingEnabled(true);
    // Default order is by file name, ascending, compared upper-cased.
    Grid1->sortByColumn(1, Qt::AscendingOrder);
    if (Grid1->rowCount() > 0)
        Grid1->setCurrentCell(0, 1);
    Grid1->setFocus();
    cmdExtract->setEnabled(true);
}

QString UnzipDialog::destinationFolder() const
{
    const QModelIndex index = treeDest->currentIndex();
    // Empty when nothing is current in the tree, which cmdExtractClick treats as no destination
    // chosen.
    return index.isValid() ? m_folders->filePath(index) : QString();
}

void UnzipDialog::setDestinationFolder(const QString &folder)
{
    // When the folder cannot be shown, the selection is cleared so destinationFolder returns empty
    // rather than a stale folder.
    if (!widgets::showFolderInTree(treeDest, m_folders, folder, true))
        treeDest->setCurrentIndex({});
}

void UnzipDialog::cmdSelectAllClick()
{
    // Only the tick cells change; the rows' sort order is left as it is.
    for (int r = 0; r < Grid1->rowCount(); ++r)
        Grid1->item(r, 0)->setCheckState(Qt::Checked);
}

void UnzipDialog::cmdDeselectAllClick()
{
    for (int r = 0; r < Grid1->rowCount(); ++r)
        Grid1->item(r, 0)->setCheckState(Qt::Unchecked);
}

void UnzipDialog::reject()
{
    // While a job runs, Cancel and Escape (both reach reject) ask the runner to cancel and keep
    // the dialog open. m_runner points at a stack object that exists only during runWithProgress.
    if (m_running) {
        if (auto *runner = qobject_cast<core::JobRunner *>(m_runner))
            runner->cancel();
        return;
    }
    QDialog::reject();
}

void UnzipDialog::cmdExtractClick()
{
    // Ignores a click during a read, after a failed read, or while already extracting.
    if (m_running || m_loading || !m_listing || !m_listing->ok)
        return;
    // Stays nullopt for "All files", which the job takes as every entry.
    std::optional<QList<qint64>> indices;
    if (m_selectedFiles->isChecked()) {
        QList<qint64> ticked;
        for (int r = 0; r < Grid1->rowCount(); ++r) {
            if (Grid1->item(r, 0)->checkState() == Qt::Checked)
                ticked.append(Grid1->item(r, 0)->data(Qt::UserRole).toLongLong());
        }
        // Nothing ticked would mean every entry to the engine: refuse instead of guessing.
        if (ticked.isEmpty()) {
            widgets::AppMessageBox(QStringLiteral("No files are selected: tick the files to extract"),
                                   kZipError, core::MbIconWarning);
            return;
        }
        // Ascending archive order: ticks on entries 7, 2 and 5 give {2, 5, 7}.
        std::sort(ticked.begin(), ticked.end());
        indices = ticked;
    }
    // The tree reads names lossily: find the folder that was really picked, never its twin.
    const QString shown = destinationFolder();
    // An empty result from keepPickedPath ends the click without this dialog's own message.
    const QString dest = shown.isEmpty() ? QString() : widgets::keepPickedPath(shown, false);
    if (!shown.isEmpty() && dest.isEmpty())
        return;
    // Also refuses a path that is no longer a directory.
    if (dest.isEmpty() || !core::pathInfo(dest).isDir) {
        widgets::AppMessageBox(QStringLiteral("Select a destination folder"), kZipError, core::MbIconWarning);
        return;
    }

    // Overwrite maps to overWrite, Skip older to update, Use path names to dirNames.
    archive::ExtrOptions options;
    options.overWrite = chkOverwrite->isChecked();
    options.update = chkSkipOlder->isChecked();
    options.dirNames = chkPaths->isChecked();
    archive::UnzipJob job(m_archive, dest, options, indices);
    // Reuses the archive opened while listing instead of opening it again.
    job.useArchive(m_listing->zip);
    // job and runner live in this stack frame. Everything that captures them by reference must be
    // done once runWithProgress returns, and m_runner is cleared there.
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("zip extraction"), QStringLiteral("zip extractions"));
    m_running = true;
    m_runner = &runner;
    // QPointer makes a status update that is queued after the label is gone do nothing.
    QPointer<QLabel> status(Status1);
    job.setProgressHook([status](const QString &name) {
        // The hook may be called off the window thread, so the label change is queued to the
        // label's own thread.
        QMetaObject::invokeMethod(
            status,
            [status, name] {
                if (status)
                    status->setText(QStringLiteral(" Extracting file: ") + core::displayName(name));
            },
            Qt::QueuedConnection);
    });
    widgets::runWithProgress(
        runner, QStringLiteral("Extracting"), this, m_jobs,
        [this, &job](widgets::JobProgressDialog &progress) {
            // answerOnWindowThread makes each listener show its dialog on the window thread with
            // the progress window. The lambdas capture job by reference, valid only while
            // runWithProgress runs.
            job.passwordQuestion().setListener(widgets::answerOnWindowThread<archive::PasswordQuestion>(
                progress, [this, &job](widgets::JobProgressDialog &p, const archive::PasswordQuestion &q) {
                    answerPassword(job, p, q);
                }));
            job.conflictQuestion().setListener(widgets::answerOnWindowThread<fileops::FileQuestion>(
                progress, [this, &job](widgets::JobProgressDialog &p, const fileops::FileQuestion &q) {
                    answerFileQuestion(job.conflictQuestion(), p, q);
                }));
            job.errorQuestion().setListener(widgets::answerOnWindowThread<fileops::FileQuestion>(
                progress, [this, &job](widgets::JobProgressDialog &p, const fileops::FileQuestion &q) {
                    answerFileQuestion(job.errorQuestion(), p, q);
                }));
        });
    // Cleared once the run is over, so reject closes the dialog normally again.
    m_running = false;
    m_runner = nullptr;

    // An integrity failure clears the status and keeps the dialog open, skipping accept.
    if (job.integrityFailed()) {
        Status1->clear();
        widgets::AppMessageBox(archive::UnzipJob::integrityMessage(), kZipError, core::MbIconWarning);
        return; // the dialog stays open
    }
    // One word at the end: what was not done (each failure was asked about on the way).
    if (job.state() == core::Job::Failed)
        widgets::AppMessageBox(job.errorText(), kZipError, core::MbIconWarning);
    else if (job.state() == core::Job::FinishedWithFailures)
        widgets::AppMessageBox(
            archive::outcomeText(QStringLiteral("Extracting"), job.failures(), job.messages()), kZipError,
            core::MbIconWarning);
    // The dialog closes Accepted even after failures or a cancelled run.
    accept();
}

void UnzipDialog::answerPassword(archive::UnzipJob &job, widgets::JobProgressDialog &progress,
                                 const archive::PasswordQuestion &q)
{
    // beginQuestion and endQuestion bracket the modal prompt shown over the progress window.
    progress.beginQuestion();
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("dlgZipPassword"));
    ask.setWindowTitle(QStringLiteral("Password"));
    ask.setLabelText((q.wrong ? QStringLiteral("The password is wrong. ") : QString()) +
                     QStringLiteral("Password for ") + core::displayName(core::fileNameOf(q.archive)) +
                     QStringLiteral(":"));
    ask.setTextEchoMode(QLineEdit::Password);
    const bool ok = ask.exec() == QDialog::Accepted;
    progress.endQuestion();
    // Dismissing the prompt cancels the whole job, not only this password.
    if (!ok) {
        job.cancel();
        return;
    }
    // rules: text, not a path
    job.answerPassword(ask.textValue().toUtf8());
}

void UnzipDialog::answerFileQuestion(core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> &question,
                                     widgets::JobProgressDialog &progress, const fileops::FileQuestion &q)
{
    progress.beginQuestion();
    // One dialog serves both existing-file conflicts and entry errors, built from the same
    // FileQuestion.
    fileops::ConflictDialog ask(q, this);
    ask.exec();
    progress.endQuestion();
    // The answer goes back through the question that asked it, conflict or error.
    question.answer(ask.answer());
}
