/*
 * Shows a modal form that encrypts or decrypts a list of files from one source folder into a
 * destination folder picked in a folder tree, using a typed pass phrase. The constructor only lays
 * out widgets at fixed positions. The first showEvent calls onShow, which adapts the texts and the
 * height to Mode and fills the tree and the sorted file list. onOk checks the key and the
 * destination, builds source/destination pairs and hands them to runFiles, which drives one
 * crypto::CryptJob through a JobRunner under a progress window; questions from the job go to
 * answerQuestion and askReplace. m_running and m_runner are set only while runFiles runs, so
 * reject cancels the run instead of closing, and the outcome comes back through FilesDone,
 * m_stopRun and m_runError.
 */
#include "crypto/ui/encryptdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/fs/volumes.h"
#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "crypto/engine/blowfish.h"
#include "crypto/engine/sha1.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"
#include "widgets/jobprogressdialog.h"

#include <QApplication>
#include <QCollator>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

namespace {

// The form's geometry in client pixels; the client height follows the mode (onShow).
constexpr int ClientWidth = 441;
// Only the starting size; onShow replaces the height with one worked out from the note box or the
// buttons.
constexpr int ClientHeight = 320;
const QRect destinationBoxRect(8, 8, 209, 233);
const QRect TreeDestRect(8, 20, 193, 205);
const QRect sourceLabelRect(228, 8, 205, 16);
const QRect SourceFolderRect(228, 24, 205, 16);
const QRect GrpSourceRect(228, 44, 205, 121);
const QRect LstFilesRect(8, 20, 189, 93);
const QRect LblKeyRect(228, 170, 205, 16);
const QRect TxtKeyRect(228, 187, 205, 22);
const QRect CmdOKRect(228, 216, 97, 25);
const QRect CmdCancelRect(336, 216, 97, 25);
const QRect GrpNoteRect(8, 252, 425, 56);
const QRect noteLabelRect(8, 18, 409, 32);

// The pointer says a run is going on (the windows still answer); it is restored when the run
// ends or a message must be answered.
struct BusyCursor
{
    // Pushes onto Qt's override-cursor stack and the destructor pops it, so the busy pointer lasts
    // exactly as long as the object's scope.
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Texts that depend on Mode are set in onShow, not here, so they follow Mode as it stands when the
// dialog first shows.
EncryptDialog::EncryptDialog(bool decrypt, const QStringList &selectedFiles, const QString &currentFolder,
                             QWidget *parent, widgets::RunningJobs *jobs)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Mode(decrypt ? QStringLiteral("D") : QStringLiteral("E")), m_selectedFiles(selectedFiles),
      m_sourceFolder(currentFolder), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmEncrypt"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false); // execute() owns it on the stack
    setFixedSize(ClientWidth, ClientHeight);

    m_destinationBox = new QGroupBox(QStringLiteral(" Select Destination Folder "), this);
    m_destinationBox->setObjectName(QStringLiteral("GroupBox1"));
    m_destinationBox->setGeometry(destinationBoxRect);
    m_folders = new QFileSystemModel(this);
    // Only directories are listed, hidden ones and drive roots included; files never appear in the
    // tree.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    m_folders->setReadOnly(true);
    // An empty root path lets the model cover the whole file system, so onShow can look up any
    // volume's root by its path.
    m_folders->setRootPath(QString());
    treeDest = new QTreeView(m_destinationBox);
    treeDest->setObjectName(QStringLiteral("treeDest"));
    treeDest->setGeometry(TreeDestRect);
    treeDest->setModel(m_folders);
    treeDest->setHeaderHidden(true);
    // Only the name column stays; every column from 1 on is hidden.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        treeDest->hideColumn(c);
    treeDest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeDest->setSelectionMode(QAbstractItemView::SingleSelection);

    m_sourceLabel = new QLabel(QStringLiteral("Source Folder:"), this);
    m_sourceLabel->setObjectName(QStringLiteral("Label1"));
    m_sourceLabel->setGeometry(sourceLabelRect);
    lblSourceFolder = new QLabel(this);
    lblSourceFolder->setObjectName(QStringLiteral("lblSourceFolder"));
    lblSourceFolder->setGeometry(SourceFolderRect);

    grpSource = new QGroupBox(this);
    grpSource->setObjectName(QStringLiteral("grpSource"));
    grpSource->setGeometry(GrpSourceRect);
    lstFiles = new QListWidget(grpSource);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setGeometry(LstFilesRect);

    lblKey = new QLabel(this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    lblKey->setGeometry(LblKeyRect);
    txtKey = new QLineEdit(this);
    txtKey->setObjectName(QStringLiteral("txtKey"));
    txtKey->setGeometry(TxtKeyRect);
    txtKey->setEchoMode(QLineEdit::Password); // a pass phrase is never shown
    lblKey->setBuddy(txtKey);

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(CmdOKRect);
    // OK is the default button, so Enter in the key field runs onOk; Cancel is kept from taking
    // the default role when it gets focus.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(CmdCancelRect);
    cmdCancel->setAutoDefault(false);

    grpNote = new QGroupBox(this);
    grpNote->setObjectName(QStringLiteral("grpNote"));
    grpNote->setGeometry(GrpNoteRect);
    m_noteLabel =
        new QLabel(QStringLiteral("NOTE: You must keep a record of this key, as it will be necessary in "
                                  "order to decrypt the files."),
                   grpNote);
    m_noteLabel->setObjectName(QStringLiteral("Label3"));
    m_noteLabel->setGeometry(noteLabelRect);
    m_noteLabel->setWordWrap(true);

    // The cipher is a child of the dialog and goes away with it; runFiles passes it by reference
    // into each CryptJob.
    m_cipher = new crypto::Blowfish(this);
    m_cipher->setObjectName(QStringLiteral("Blowfish1"));
    Hash = new crypto::Sha1(this);
    Hash->setObjectName(QStringLiteral("Hash"));

    connect(cmdOK, &QPushButton::clicked, this, &EncryptDialog::onOk);
    connect(cmdCancel, &QPushButton::clicked, this, &EncryptDialog::onCancel);
}

EncryptDialog::~EncryptDialog() = default;

int EncryptDialog::execute(bool decrypt, const QStringList &selectedFiles, const QString &currentFolder,
                           QWidget *parent, widgets::RunningJobs *jobs)
{
    // The dialog lives on this stack frame and exec blocks in its own event loop, so the object is
    // destroyed as soon as exec returns.
    EncryptDialog dialog(decrypt, selectedFiles, currentFolder, parent, jobs);
    return dialog.exec();
}

void EncryptDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown makes onShow run on the first show only, so hiding and showing again leaves the
    // list, the tree selection and the size as they were.
    if (!m_shown) {
        m_shown = true;
        onShow();
    }
}

void EncryptDialog::onShow()
{
    const bool e = encrypting();
    // Decrypting needs no note: the form ends below the buttons.
    grpNote->setVisible(e);
    // Worked numbers: the note box ends at y 307 (252 + 56 - 1), so encrypting gives 307 + 1 + 12
    // = 320; the OK button ends at 240 (216 + 25 - 1), so decrypting gives 253.
    setFixedSize(ClientWidth,
                 e ? grpNote->geometry().bottom() + 1 + 12 : cmdOK->geometry().bottom() + 1 + 12);
    // Recentres on the screen's available area after the height change; with no screen the window
    // stays where the window system put it.
    if (QScreen *s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }

    // IIf picks one of two stems that complete the shared text, e.g. "En" + "crypt Files" gives
    // "Encrypt Files".
    setWindowTitle(core::IIf(e, "En", "De") + QStringLiteral("crypt Files"));
    cmdOK->setText(core::IIf(e, "&En", "&De") + QStringLiteral("crypt"));
    lblKey->setText(core::IIf(e, "En", "De") + QStringLiteral("cryption key:"));
    grpSource->setTitle(QStringLiteral(" Files to be ") + core::IIf(e, "en", "de") +
                        QStringLiteral("crypted "));

    lblSourceFolder->setText(m_sourceFolder);
    lblSourceFolder->setToolTip(m_sourceFolder);

    // The destination tree starts on the root of the source's volume.
    const QString root = core::mountPointOf(m_sourceFolder);
    // When no volume is found for the source, the tree falls back to "/". An index the model does
    // not know leaves the current item unchanged.
    const QModelIndex rootIndex = m_folders->index(root.isEmpty() ? QStringLiteral("/") : root);
    if (rootIndex.isValid()) {
        treeDest->setCurrentIndex(rootIndex);
        treeDest->expand(rootIndex);
    }
    treeDest->scrollToTop();
    treeDest->setFocus();

    txtKey->clear();

    QStringList names;
    for (const QString &path : m_selectedFiles) {
        // Folders are dropped and only bare file names are kept. onOk joins each name back onto
        // m_sourceFolder, so every selected path is taken to lie directly in that folder.
        if (!core::pathInfo(path).isDir)
            names << core::fileNameOf(path);
    }
    // Case-insensitive, non-numeric collation, so "file10" sorts before "File2". stable_sort keeps
    // names that compare equal, such as "a.txt" and "A.txt", in selection order.
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    order.setNumericMode(false);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return order.compare(a, b) < 0; });
    lstFiles->clear();
    lstFiles->addItems(names);
}

QString EncryptDialog::destinationFolder() const
{
    const QModelIndex index = treeDest->currentIndex();
    // Returns an empty string when no tree item is current; onOk treats that as no destination.
    return index.isValid() ? m_folders->filePath(index) : QString();
}

void EncryptDialog::onOk()
{
    if (m_running)
        return; // a click that came through while the run goes on
    const bool e = encrypting();
    const QString error = QStringLiteral("Error");
    // An empty key is refused before anything else is checked; otherwise the text is used as typed
    // and runFiles encodes it as UTF-8.
    if (txtKey->text().isEmpty()) {
        widgets::AppMessageBox(QStringLiteral("You must enter ") +
                                   core::IIf(e, "an encryption key", "a decryption key"),
                               error, core::MbIconWarning);
        return;
    }
    // The tree reads names lossily: find the folder that was really picked, never its twin.
    const QString shown = destinationFolder();
    // If the tree shows a path but keepPickedPath gives nothing back, the click ends here and this
    // method shows no message.
    const QString dest = widgets::keepPickedPath(shown, false);
    if (!shown.isEmpty() && dest.isEmpty())
        return;
    // Covers both no selection and a path that is no longer a directory, e.g. a folder removed
    // after the tree listed it.
    if (dest.isEmpty() || !core::pathInfo(dest).isDir) {
        widgets::AppMessageBox(QStringLiteral("You must select a folder as the destination"), error,
                               core::MbIconWarning);
        return;
    }
    // The top of the tree is the namespace itself, not a place to write into.
    if (treeDest->currentIndex() == m_folders->index(0, 0, treeDest->rootIndex())) {
        widgets::AppMessageBox(QStringLiteral("You must select a folder as the destination"), error,
                               core::MbIconWarning);
        return;
    }
    // Each output keeps its input's file name, so the same folder would put every output on its
    // own source's path.
    if (crypto::SameFolder(dest, m_sourceFolder)) {
        widgets::AppMessageBox(QStringLiteral("Destination folder cannot be the same as source folder"),
                               error, core::MbIconWarning);
        return;
    }

    // Each pair is (source, destination) with the same file name, e.g. x.txt in /home/a becomes
    // /home/a/x.txt → /mnt/b/x.txt; AddBackslash joins the folder and the name.
    QList<std::pair<QString, QString>> items;
    for (int i = 0; i < lstFiles->count(); ++i) {
        const QString name = lstFiles->item(i)->text();
        items.append({core::AddBackslash(m_sourceFolder) + name, core::AddBackslash(dest) + name});
    }
    // Reset here and added to in runFiles, so the count covers only this click's run.
    FilesDone = 0;
    runFiles(e, items);
    if (m_stopRun) {
        // A read or write error part way through a file ends the run; the dialog stays open.
        widgets::AppMessageBox(m_runError, QString(), core::MbIconError);
        return;
    }
    // A run the user cancelled (at a question or with the progress window's Cancel) keeps the
    // files already done, and says how many; the file it was writing leaves nothing behind.
    txtKey->clear();
    // E.g. FilesDone 3 in encrypt mode reads "3 files encrypted".
    widgets::AppMessageBox(QString::number(FilesDone) + QStringLiteral(" files ") + core::IIf(e, "en", "de") +
                               QStringLiteral("crypted"),
                           QString(), core::MbIconInformation);
    accept();
}

void EncryptDialog::onCancel()
{
    reject();
}

void EncryptDialog::reject()
{
    // During a run (before its progress window shows, Cancel and Escape are the dialog's):
    // the run is cancelled, and its end decides what comes next.
    if (m_running) {
        // m_runner is non-null only inside runFiles; cancel asks the runner to stop, and runFiles
        // returns once the run has ended.
        if (m_runner)
            m_runner->cancel();
        return;
    }
    QDialog::reject();
}

// Uses the same job path as onOk with whatever txtKey holds at the time, and adds to FilesDone
// without resetting it.
void EncryptDialog::EncryptOneFile(const QString &source, const QString &destination)
{
    runFiles(true, {{source, destination}});
}

void EncryptDialog::DecryptOneFile(const QString &source, const QString &destination)
{
    runFiles(false, {{source, destination}});
}

void EncryptDialog::runFiles(bool encrypt, const QList<std::pair<QString, QString>> &items)
{
    // Per-run state is reset so that a Replace All or an error from an earlier run does not carry
    // over.
    m_stopRun = false;
    m_replaceAll = false;
    m_runError.clear();
    // The key bytes are the UTF-8 of the typed text. The job and the runner live on this stack
    // frame, which is why m_runner is cleared again before the function returns.
    crypto::CryptJob job(encrypt, *m_cipher, txtKey->text().toUtf8(), items);
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(encrypt ? QStringLiteral("file encryption") : QStringLiteral("file decryption"),
                          encrypt ? QStringLiteral("file encryptions") : QStringLiteral("file decryptions"));
    // onOk and reject both read this flag; it spans the whole progress call.
    m_running = true;
    m_runner = &runner;
    {
        BusyCursor busy;
        // The code after this call reads the job's results, so the call returns only after the run
        // has ended.
        widgets::runWithProgress(
            runner, encrypt ? QStringLiteral("Encrypting") : QStringLiteral("Decrypting"), this, m_jobs,
            [this, &job](widgets::JobProgressDialog &progress) {
                // Questions the job raises are delivered on the window thread through the progress
                // dialog, where answerQuestion shows them.
                job.setQuestionListener(widgets::answerOnWindowThread<crypto::CryptQuestion>(
                    progress, [this, &job](widgets::JobProgressDialog &p, const crypto::CryptQuestion &q) {
                        answerQuestion(job, p, q);
                    }));
            });
    }
    m_running = false;
    m_runner = nullptr;
    // Files done are added before the state is checked, so they count even when the run failed or
    // was cancelled.
    FilesDone += job.filesDone();
    // Only a Failed state sets m_stopRun; to onOk, a cancelled run ends the same way as a finished
    // one.
    if (job.state() == core::Job::Failed) {
        m_stopRun = true;
        m_runError = job.errorText();
    }
}

void EncryptDialog::answerQuestion(crypto::CryptJob &job, widgets::JobProgressDialog &progress,
                                   const crypto::CryptQuestion &q)
{
    // Cancelled meanwhile (the main window closing): nobody waits for an answer any more.
    if (job.isCancelled())
        return;
    // beginQuestion and endQuestion bracket the message box, and the job gets its answer only
    // after the progress window leaves its question state.
    progress.beginQuestion();
    // Every question other than Replace is an error report; once the user dismisses it, it is
    // answered with Skip.
    crypto::ReplaceAnswer a = crypto::ReplaceAnswer::Skip;
    if (q.kind == crypto::CryptQuestion::Replace) {
        a = askReplace(q.destination);
    } else {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        widgets::AppMessageBox(q.message, QStringLiteral("Error"), core::MbIconWarning);
        QApplication::restoreOverrideCursor();
    }
    progress.endQuestion();
    job.answer(a);
}

crypto::ReplaceAnswer EncryptDialog::askReplace(const QString &destination)
{
    // After Replace All, every later clash in the same run is answered Replace without asking;
    // runFiles clears the flag at the start of each run.
    if (m_replaceAll)
        return crypto::ReplaceAnswer::Replace;
    // The values are the button indices passed to AppChoiceBox, in label order: 0 Replace, 1
    // Replace All, 2 Skip, 3 Cancel.
    enum { Replace, ReplaceAll, Skip, Cancel };
    const QString message =
        QStringLiteral("A file named “%1” already exists in %2.\n\nReplace it with the %3 file?")
            .arg(core::displayName(core::fileNameOf(destination)),
                 core::displayName(core::folderOf(destination)),
                 encrypting() ? QStringLiteral("encrypted") : QStringLiteral("decrypted"));
    // A question is answered with the normal pointer, not the busy one of the run.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int choice = widgets::AppChoiceBox(message, QStringLiteral("Replace or Skip"), core::MbIconQuestion,
                                             {QStringLiteral("&Replace"), QStringLiteral("Replace &All"),
                                              QStringLiteral("&Skip"), QStringLiteral("Cancel")},
                                             Skip, Cancel);
    QApplication::restoreOverrideCursor();
    // Any result other than the three handled indices, Cancel included, maps to
    // ReplaceAnswer::Cancel.
    switch (choice) {
    case ReplaceAll:
        m_replaceAll = true;
        [[fallthrough]];
    case Replace:
        return crypto::ReplaceAnswer::Replace;
    case Skip:
        return crypto::ReplaceAnswer::Skip;
    default:
        return crypto::ReplaceAnswer::Cancel;
    }
}
