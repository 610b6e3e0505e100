/*
 * Builds the Create Zip File dialog, lists what will be zipped, and on Create Zip turns the
 * choices into archive::AddOptions and runs an archive::ZipJob through a core::JobRunner under a
 * progress window. ZipSource picks the input. "T" zips the whole tree folder as a single folder
 * spec. "L" zips the items that formShow gathered into m_items. m_runner is set only while a run
 * is in progress, so isRunning and reject can tell that a job is active. After every run the
 * dialog reports any failure in a message box and then accepts.
 */
#include "archive/ui/zipdialog.h"

#include "archive/ui/archiveoutcome.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "fileops/ui/conflictdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"
#include "widgets/jobprogressdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString kZipError = QStringLiteral("Zip Error");
// The longest password the box takes: longer ones cannot be typed, never cut afterwards.
constexpr int kMaxPassword = 255;
} // namespace

ZipDialog::ZipDialog(const QString &treeFolder, const QStringList &selection, bool listMode, QWidget *parent,
                     widgets::RunningJobs *jobs)
    : QDialog(parent), ZipSource(listMode ? QStringLiteral("L") : QStringLiteral("T")),
      m_treeFolder(treeFolder), m_selection(selection), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmZip"));
    setWindowTitle(QStringLiteral("Create Zip File"));
    setModal(true);
    resize(494, 329);

    Label1 = new QLabel(QStringLiteral("Source Folder:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblSourceFolder = new QLabel(this);
    lblSourceFolder->setObjectName(QStringLiteral("lblSourceFolder"));
    Label2 = new QLabel(QStringLiteral("Zip file name:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtZipFile = new QLineEdit(this);
    txtZipFile->setObjectName(QStringLiteral("txtZipFile"));
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("txtZipFileButton"));

    grpSource = new QGroupBox(QStringLiteral(" Files to be zipped "), this);
    grpSource->setObjectName(QStringLiteral("grpSource"));
    lstFiles = new QListWidget(grpSource);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    (new QVBoxLayout(grpSource))->addWidget(lstFiles);

    grpAction = new QGroupBox(QStringLiteral(" Action "), this);
    grpAction->setObjectName(QStringLiteral("grpAction"));
    m_add = new QRadioButton(QStringLiteral("Add"), grpAction);
    m_freshen = new QRadioButton(QStringLiteral("Freshen"), grpAction);
    m_update = new QRadioButton(QStringLiteral("Update"), grpAction);
    m_add->setChecked(true);
    auto *actionBox = new QVBoxLayout(grpAction);
    actionBox->addWidget(m_add);
    actionBox->addWidget(m_freshen);
    actionBox->addWidget(m_update);

    grpOptions = new QGroupBox(QStringLiteral(" Options "), this);
    grpOptions->setObjectName(QStringLiteral("grpOptions"));
    chkSubdirs = new QCheckBox(QStringLiteral("Include subfolders"), grpOptions);
    chkSubdirs->setObjectName(QStringLiteral("chkSubdirs"));
    chkPaths = new QCheckBox(QStringLiteral("Store paths"), grpOptions);
    chkPaths->setObjectName(QStringLiteral("chkPaths"));
    chkSpan = new QCheckBox(QStringLiteral("Span mutliple diskettes"), grpOptions);
    chkSpan->setObjectName(QStringLiteral("chkSpan"));
    spinSpanSize = new QSpinBox(grpOptions);
    spinSpanSize->setObjectName(QStringLiteral("spinSpanSize"));
    // The box accepts values from 1 up; values below MinSpanKB get through here and are refused
    // only in cmdOKClick.
    spinSpanSize->setRange(1, 1 << 20);
    spinSpanSize->setValue(1440);
    spinSpanSize->setSuffix(QStringLiteral(" KB"));
    chkAes = new QCheckBox(QStringLiteral("AES-256 encryption"), grpOptions);
    chkAes->setObjectName(QStringLiteral("chkAes"));
    auto *optionsBox = new QVBoxLayout(grpOptions);
    optionsBox->addWidget(chkSubdirs);
    optionsBox->addWidget(chkPaths);
    auto *spanRow = new QHBoxLayout;
    spanRow->addWidget(chkSpan);
    spanRow->addWidget(spinSpanSize);
    optionsBox->addLayout(spanRow);
    optionsBox->addWidget(chkAes);

    lblKey = new QLabel(QStringLiteral("Password (optional):"), this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(kMaxPassword);
    grpNote = new QGroupBox(this);
    grpNote->setObjectName(QStringLiteral("grpNote"));
    Label3 = new QLabel(
        QStringLiteral("NOTE: If you use a password, you must keep a record of it. The file cannot be "
                       "unzipped without the password."),
        grpNote);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    (new QVBoxLayout(grpNote))->addWidget(Label3);

    cmdOK = new QPushButton(QStringLiteral("Create &Zip"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Status1 = new QLabel(this);
    Status1->setObjectName(QStringLiteral("Status1"));

    // The source list spans rows 2 to 4 of columns 0 and 1. Action and options share row 2, the
    // password takes row 3 and the note row 4.
    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblSourceFolder, 0, 1, 1, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtZipFile, 1, 1, 1, 2);
    grid->addWidget(m_browse, 1, 3);
    grid->addWidget(grpSource, 2, 0, 3, 2);
    grid->addWidget(grpAction, 2, 2);
    grid->addWidget(grpOptions, 2, 3);
    grid->addWidget(lblKey, 3, 2);
    grid->addWidget(txtPassword, 3, 3);
    grid->addWidget(grpNote, 4, 2, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->addWidget(Status1, 6, 0, 1, 4);

    connect(cmdOK, &QPushButton::clicked, this, &ZipDialog::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &ZipDialog::reject);
    // A cancelled file dialog returns an empty string, which leaves the typed name untouched.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        widgets::FileDialogRequest request;
        request.kind = widgets::FileDialogRequest::SaveFile;
        request.caption = QStringLiteral("Zip File Name");
        request.folder = m_treeFolder;
        request.filter = QStringLiteral("All files (*.*);;Zip files (*.zip)");
        const QString picked = widgets::chooseFile(request, this);
        if (!picked.isEmpty())
            txtZipFile->setText(picked);
    });
    // Runs after every widget exists, since formShow writes into the list, labels and check boxes.
    formShow();
}

int ZipDialog::execute(const QString &treeFolder, const QStringList &selection, bool listMode,
                       QWidget *parent, widgets::RunningJobs *jobs)
{
    // The dialog lives on this stack frame, so the whole zip run inside cmdOKClick happens before
    // execute returns.
    ZipDialog dialog(treeFolder, selection, listMode, parent, jobs);
    return dialog.exec();
}

void ZipDialog::formShow()
{
    // Clearing m_items as well as the list keeps a second call from duplicating entries.
    txtZipFile->clear();
    txtZipFile->setFocus();
    txtPassword->clear();
    Status1->clear();
    lstFiles->clear();
    m_items.clear();
    lblSourceFolder->setText(core::displayName(m_treeFolder));
    // Tree mode shows one folder row and leaves m_items empty, because cmdOKClick replaces the
    // specs with the tree folder itself.
    if (ZipSource == QLatin1String("T")) {
        chkSubdirs->setEnabled(true);
        chkPaths->setEnabled(false);
        lstFiles->addItem(core::displayName(m_treeFolder) + QStringLiteral(" (Folder)"));
        return;
    }
    // Only the first selected item decides whether the subfolder and path options apply. An empty
    // selection disables both, and the kinds of later items are ignored.
    const bool firstIsFolder = !m_selection.isEmpty() && core::pathInfo(m_selection.first()).isDir;
    chkSubdirs->setEnabled(firstIsFolder);
    chkPaths->setEnabled(firstIsFolder);
    for (const QString &path : m_selection) {
        const bool folder = core::pathInfo(path).isDir;
        lstFiles->addItem(core::displayName(core::fileNameOf(path)) +
                          (folder ? QStringLiteral(" (Folder)") : QString()));
        // m_items keeps each full path with its folder flag, in list order, for the job's specs.
        m_items.append({path, folder});
    }
}

// Turns the typed name into an archive path. With m_treeFolder "/home/a" in tree mode, "backup"
// becomes core::AddBackslash("/home/a") + "backup.zip".
QString ZipDialog::archivePathFor(const QString &typed) const
{
    QString name = typed;
    // A name containing any slash, relative or absolute, is used as typed, without a folder in
    // front.
    if (!name.contains(QLatin1Char('/'))) {
        const QString folder = ZipSource == QLatin1String("T") || m_selection.isEmpty()
                                   ? m_treeFolder
                                   : core::folderOf(m_selection.first());
        name = core::AddBackslash(folder) + name;
    }
    // The check is case-insensitive and covers only the last four characters. "Data.ZIP" is kept
    // as it is, while "data.tar" becomes "data.tar.zip".
    if (name.right(4).toLower() != QLatin1String(".zip"))
        name += QStringLiteral(".zip");
    return name;
}

void ZipDialog::reject()
{
    // While a run holds m_runner, Cancel or Escape cancels the job and keeps the dialog open.
    // cmdOKClick then finishes the run and accepts.
    if (auto *runner = qobject_cast<core::JobRunner *>(m_runner)) {
        runner->cancel();
        return;
    }
    QDialog::reject();
}

void ZipDialog::cmdOKClick()
{
    // The progress window shows only after a while: until then the button could start a
    // second run over the same archive.
    if (isRunning())
        return;
    // Only a truly empty name is refused; a name of spaces gets past this check.
    if (txtZipFile->text().isEmpty()) {
        widgets::AppMessageBox(QStringLiteral("Enter the name of the zip file"), kZipError,
                               core::MbIconWarning);
        return;
    }
    // Checked before any work: the split would refuse it only after the whole archive is made.
    if (chkSpan->isChecked() && spinSpanSize->value() < MinSpanKB) {
        widgets::AppMessageBox(QStringLiteral("The span size must be at least %1 KB").arg(MinSpanKB),
                               kZipError, core::MbIconWarning);
        spinSpanSize->setFocus();
        return;
    }
    const QString zipFile = archivePathFor(txtZipFile->text());
    archive::AddOptions options;
    // Freshen and Update apply only to an archive that already exists; otherwise the options keep
    // their defaults, as with Add.
    if (core::pathInfo(zipFile).isFile) {
        options.freshen = m_freshen->isChecked();
        options.update = m_update->isChecked();
    }
    options.recurseDirs = chkSubdirs->isChecked();
    options.dirNames = chkPaths->isChecked();
    // The span size is converted to bytes: the default 1440 KB gives 1,474,560 bytes.
    if (chkSpan->isChecked())
        options.spanSize = qint64(spinSpanSize->value()) * 1024;
    QByteArray password;
    // A blank or all-space password means no encryption, and AES is used only together with a
    // password. A password that is not blank is used untrimmed, spaces included.
    if (!txtPassword->text().trimmed().isEmpty()) {
        options.encrypt = true;
        options.aes = chkAes->isChecked();
        // rules: text, not a path
        password = txtPassword->text().toUtf8();
    }
    // In list mode the source folder is that of the first selected item. With an empty selection
    // the specs list is empty and the source stays the tree folder.
    QList<archive::FSpec> specs = m_items;
    QString source = m_treeFolder;
    if (ZipSource == QLatin1String("T"))
        specs = {{m_treeFolder, true}};
    else if (!m_selection.isEmpty())
        source = core::folderOf(m_selection.first());

    archive::ZipJob job(zipFile, source, specs, options, password);
    // The job and the runner are locals referenced by the lambdas below, so they must outlive the
    // whole run inside runWithProgress.
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("zip file creation"), QStringLiteral("zip file creations"));
    // The hook is called from the job's thread. It posts the update, queued, to the label's
    // thread, and the QPointer drops the update if the label is already gone.
    QPointer<QLabel> status(Status1);
    job.setProgressHook([status](const QString &name) {
        QMetaObject::invokeMethod(
            status,
            [status, name] {
                if (status)
                    status->setText(QStringLiteral(" Adding file: ") + core::displayName(name));
            },
            Qt::QueuedConnection);
    });
    // m_runner and the disabled button both stop a second run. The isRunning guard also covers the
    // time before the progress window appears.
    m_runner = &runner;
    cmdOK->setEnabled(false);
    widgets::runWithProgress(
        runner, QStringLiteral("Zipping"), this, m_jobs, [this, &job](widgets::JobProgressDialog &progress) {
            // A file error question from the job is answered on the window thread by a modal
            // ConflictDialog. beginQuestion and endQuestion bracket it, and the answer is handed
            // back to the job.
            job.errorQuestion().setListener(widgets::answerOnWindowThread<fileops::FileQuestion>(
                progress, [this, &job](widgets::JobProgressDialog &p, const fileops::FileQuestion &q) {
                    p.beginQuestion();
                    fileops::ConflictDialog ask(q, this);
                    ask.exec();
                    p.endQuestion();
                    job.errorQuestion().answer(ask.answer());
                }));
        });
    m_runner = nullptr;
    cmdOK->setEnabled(true);
    // The password box is emptied after every run, whatever its outcome.
    txtPassword->clear();
    // Failed shows the job's error text, and FinishedWithFailures shows the outcome summary. Any
    // other state shows no message.
    if (job.state() == core::Job::Failed)
        widgets::AppMessageBox(job.errorText(), kZipError, core::MbIconWarning);
    else if (job.state() == core::Job::FinishedWithFailures)
        widgets::AppMessageBox(
            archive::outcomeText(QStringLiteral("Zipping"), job.failures(), job.messages()), kZipError,
            core::MbIconWarning);
    // The dialog closes after every run, including a cancelled or failed one.
    accept();
}
