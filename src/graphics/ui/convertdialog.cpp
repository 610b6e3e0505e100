/*
 * Builds the Convert Graphics dialog from controls at fixed pixel positions, fills it on its first
 * show, and runs the conversion as a job under a progress window. Showing it picks the first
 * format, the source folder text, the destination tree and the file list. The format buttons drive
 * applyFormatRule, which enables only the colour choices and JPEG quality that format allows.
 * onConvert packs the choices into a ConvertJob, runs it through runWithProgress and answers the
 * job's questions on the window's thread in answerQuestion. m_running and m_runner are set only
 * while that run lasts, so reject can cancel the run instead of closing the dialog.
 */
#include "graphics/ui/convertdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "core/text/extension.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"
#include "widgets/foldertreefocus.h"
#include "widgets/jobprogressdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCollator>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QTreeView>

using graphics::ColorChoice;
using graphics::TargetFormat;

namespace {

// The list text of the extensions the dialog takes.
constexpr const char *ConvertExtensions = ".BMP/.GIF/.ICO/.JPG/.JPEG/.PCX/.PNG/.TIF/.TIFF/.WMF/";

} // namespace

ConvertDialog::ConvertDialog(const QString &sourceFolder, const QStringList &selection, bool fromPreview,
                             const QString &previewFile, QWidget *parent, widgets::RunningJobs *jobs)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FromPreview(fromPreview), m_sourceFolder(sourceFolder), m_selection(selection),
      m_previewFile(previewFile), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmConvert"));
    setWindowTitle(QStringLiteral("Convert Graphics"));
    setModal(true);
    // Every control below is placed at absolute coordinates inside this fixed 436 by 345 client
    // area, so a change of this size means moving them by hand.
    setFixedSize(436, 345);

    auto *label1 = new QLabel(QStringLiteral("Source Folder:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(8, 8, 420, 16);
    lblSourceFolder = new QLabel(this);
    lblSourceFolder->setObjectName(QStringLiteral("lblSourceFolder"));
    lblSourceFolder->setGeometry(8, 24, 420, 16);

    auto *destBox = new QGroupBox(QStringLiteral(" Select Destination Folder "), this);
    destBox->setObjectName(QStringLiteral("GroupBox1"));
    destBox->setGeometry(8, 44, 209, 170);
    m_folders = new QFileSystemModel(this);
    // Folders only, hidden ones included, without "." and ".."; an empty root path lets the model
    // list from the top of the file system.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_folders->setReadOnly(true);
    m_folders->setRootPath(QString());
    treeDest = new QTreeView(destBox);
    treeDest->setObjectName(QStringLiteral("treeDest"));
    treeDest->setGeometry(8, 20, 193, 142);
    treeDest->setModel(m_folders);
    treeDest->setHeaderHidden(true);
    // Every column after the name (column 0) is hidden, so the tree shows names alone.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        treeDest->hideColumn(c);
    treeDest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeDest->setSelectionMode(QAbstractItemView::SingleSelection);

    grpJPEGQuality = new QGroupBox(QStringLiteral(" JPEG Quality "), this);
    grpJPEGQuality->setObjectName(QStringLiteral("grpJPEGQuality"));
    grpJPEGQuality->setGeometry(8, 218, 209, 99);
    trkJPEGQuality = new QSlider(Qt::Horizontal, grpJPEGQuality);
    trkJPEGQuality->setObjectName(QStringLiteral("trkJPEGQuality"));
    trkJPEGQuality->setGeometry(8, 18, 193, 28);
    trkJPEGQuality->setRange(0, 100);
    trkJPEGQuality->setSingleStep(10);
    trkJPEGQuality->setPageStep(10);
    trkJPEGQuality->setTickInterval(10);
    trkJPEGQuality->setTickPosition(QSlider::TicksBelow);
    auto *low = new QLabel(QStringLiteral("Low\n(small file)"), grpJPEGQuality);
    low->setGeometry(8, 50, 90, 32);
    auto *high = new QLabel(QStringLiteral("High\n(large file)"), grpJPEGQuality);
    high->setGeometry(111, 50, 90, 32);
    high->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Stays disabled until applyFormatRule enables it for a format whose rule asks for a JPEG
    // quality.
    grpJPEGQuality->setEnabled(false);

    auto *grpSource = new QGroupBox(QStringLiteral(" Files to be converted  "), this);
    grpSource->setObjectName(QStringLiteral("grpSource"));
    grpSource->setGeometry(224, 44, 204, 97);
    lstFiles = new QListWidget(grpSource);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setGeometry(8, 20, 188, 69);

    grpFormat = new QGroupBox(QStringLiteral(" Convert to "), this);
    grpFormat->setObjectName(QStringLiteral("grpFormat"));
    grpFormat->setGeometry(224, 146, 98, 140);
    m_formats = new QButtonGroup(this);
    const char *formats[] = {"BMP", "GIF", "JPEG", "PCX", "PNG", "TIFF"};
    for (int i = 0; i < 6; ++i) {
        auto *b = new QRadioButton(QLatin1String(formats[i]), grpFormat);
        b->setGeometry(10, 18 + i * 20, 80, 18);
        // Ids 0 to 5 follow this array and are later cast with TargetFormat(id), so the order must
        // stay in step with that enum.
        m_formats->addButton(b, i);
    }

    grpColors = new QGroupBox(QStringLiteral(" Colors "), this);
    grpColors->setObjectName(QStringLiteral("grpColors"));
    grpColors->setGeometry(330, 146, 98, 140);
    auto colour = [this](const char *name, const char *text, int row) {
        auto *b = new QRadioButton(QLatin1String(text), grpColors);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(10, 18 + row * 22, 84, 18);
        return b;
    };
    // The rows 0 to 4 are also the indices that applyFormatRule and onConvert use with
    // int(ColorChoice), so these five must keep this order.
    optColors4 = colour("optColors4", "4", 0);
    optColors8 = colour("optColors8", "8", 1);
    optColors16 = colour("optColors16", "16", 2);
    optColors256 = colour("optColors256", "256", 3);
    optColors16M = colour("optColors16M", "16 Million", 4);
    // Only the state before any format is chosen; onShow's selectFormat(0) replaces it with the
    // rule's own choice.
    optColors16M->setChecked(true);

    cmdConvert = new QPushButton(QStringLiteral("Con&vert"), this);
    cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    cmdConvert->setGeometry(224, 292, 98, 25);
    cmdConvert->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(330, 292, 98, 25);
    // Without auto-default, focusing Cancel does not take Enter away from Convert, which stays the
    // default button.
    cmdCancel->setAutoDefault(false);

    Status1 = new QStatusBar(this);
    Status1->setObjectName(QStringLiteral("Status1"));
    Status1->setSizeGripEnabled(false);
    Status1->setGeometry(0, 322, 436, 23);

    // idClicked fires only on a user's click, which is why selectFormat calls applyFormatRule
    // itself.
    connect(m_formats, &QButtonGroup::idClicked, this, [this] { applyFormatRule(); });
    connect(cmdConvert, &QPushButton::clicked, this, &ConvertDialog::onConvert);
    // Cancel goes through the overridden reject, so during a run it cancels the job rather than
    // closing.
    connect(cmdCancel, &QPushButton::clicked, this, &ConvertDialog::reject);
}

ConvertDialog::~ConvertDialog() = default;

int ConvertDialog::execute(const QString &sourceFolder, const QStringList &selection, QWidget *parent,
                           widgets::RunningJobs *jobs)
{
    // The dialog lives on the stack for the modal loop; the QDialog result code of exec is
    // returned.
    ConvertDialog d(sourceFolder, selection, false, QString(), parent, jobs);
    return d.exec();
}

int ConvertDialog::executeFromPreview(const QString &previewFile, QWidget *parent, widgets::RunningJobs *jobs)
{
    // The source folder is the preview file's own folder and the selection is empty, since onShow
    // lists only that file's name.
    ConvertDialog d(core::folderOf(previewFile), {}, true, previewFile, parent, jobs);
    return d.exec();
}

bool ConvertDialog::listed(const QString &name)
{
    const QString ext = core::upperExtension(name);
    // The name's extension plus "/" must occur in the list: "JPE" gives "JPE/", which is absent
    // although ".JPEG/" begins with those letters. The empty check matters because a lone "/"
    // would match any entry.
    return !ext.isEmpty() && QString::fromLatin1(ConvertExtensions).contains(ext + QLatin1Char('/'));
}

void ConvertDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // onShow runs on the first show only, so hiding and showing the dialog again keeps the user's
    // choices.
    if (!m_shown) {
        m_shown = true;
        onShow();
    }
}

void ConvertDialog::onShow()
{
    if (parentWidget()) {
        QRect r = frameGeometry();
        // Centred on the parent's top-level window; done at show time, when this dialog's frame
        // geometry is known.
        r.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(r.topLeft());
    }
    selectFormat(0);
    lblSourceFolder->setText(m_sourceFolder);
    lblSourceFolder->setToolTip(m_sourceFolder);
    widgets::showFolderInTree(treeDest, m_folders, m_sourceFolder, false);
    treeDest->setFocus();
    // Set even though the quality group may be disabled, so JPEG always starts at 100.
    trkJPEGQuality->setValue(100);
    lstFiles->clear();
    // From the preview the selection is not consulted and the extension is not checked.
    if (FromPreview) {
        lstFiles->addItem(core::fileNameOf(m_previewFile));
        return;
    }
    // Listed by the extension alone: a folder named like a picture is listed (and fails).
    QStringList names;
    for (const QString &path : std::as_const(m_selection))
        if (listed(path))
            names << core::fileNameOf(path);
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Case-insensitive collation; the stable sort keeps selection order for names that compare
    // equal.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return order.compare(a, b) < 0; });
    lstFiles->addItems(names);
}

void ConvertDialog::selectFormat(int index)
{
    m_formats->button(index)->setChecked(true);
    applyFormatRule();
}

void ConvertDialog::applyFormatRule()
{
    QRadioButton *buttons[] = {optColors4, optColors8, optColors16, optColors256, optColors16M};
    // Everything is disabled first so that nothing enabled for the previous format lingers.
    for (QRadioButton *b : buttons)
        b->setEnabled(false);
    grpJPEGQuality->setEnabled(false);
    const int id = m_formats->checkedId();
    // With no format checked, all colour choices and the quality stay disabled.
    if (id < 0)
        return;
    const graphics::FormatRule rule = graphics::formatRule(TargetFormat(id));
    for (ColorChoice c : rule.enabled)
        buttons[int(c)]->setEnabled(true);
    // Checking the rule's choice unchecks the others, as all five share the same parent group box;
    // e.g. switching formats moves the check from "16 Million" to whatever that format's rule
    // names.
    buttons[int(rule.checked)]->setChecked(true);
    grpJPEGQuality->setEnabled(rule.jpegQuality);
}

QString ConvertDialog::destinationFolder() const
{
    const QModelIndex index = treeDest->currentIndex();
    // Empty when the tree has no current item, which onConvert treats as no folder chosen.
    return index.isValid() ? m_folders->filePath(index) : QString();
}

void ConvertDialog::onConvert()
{
    // runWithProgress returns only after the job ends, since the job and runner below live on this
    // stack; a click that comes in meanwhile is ignored.
    if (m_running)
        return;
    // The first checked colour button, in order; 4 when none is.
    ColorChoice colors = ColorChoice::Colors4;
    const QRadioButton *buttons[] = {optColors4, optColors8, optColors16, optColors256, optColors16M};
    for (int i = 0; i < 5; ++i)
        if (buttons[i]->isChecked()) {
            colors = ColorChoice(i);
            break;
        }
    // No checked format counts as the first one, BMP.
    const int format = std::max(0, m_formats->checkedId());
    QStringList sources;
    for (int i = 0; i < lstFiles->count(); ++i)
        sources << core::AddBackslash(m_sourceFolder) + lstFiles->item(i)->text();
    // Nothing to convert closes the dialog as accepted without running a job.
    if (sources.isEmpty()) {
        accept();
        return;
    }
    // The tree reads names lossily: find the folder that was really picked, never its twin.
    const QString shown = destinationFolder();
    const QString dest = widgets::keepPickedPath(shown, false);
    // A folder was shown but keepPickedPath found nothing for it: the dialog stays open without
    // the warning below.
    if (!shown.isEmpty() && dest.isEmpty())
        return;
    // No folder, or a path that is not a directory, warns and leaves the dialog open.
    if (dest.isEmpty() || !core::pathInfo(dest).isDir) {
        widgets::AppMessageBox(QStringLiteral("You must select a folder as the destination"),
                               QStringLiteral("Error"), core::MbIconWarning);
        return;
    }

    graphics::ConvertJob job(
        sources, dest, graphics::writeParameters(TargetFormat(format), colors, trkJPEGQuality->value()));
    // At most two files at once and at least one: an ideal count of 8 gives 2, and 1, 0 or -1 give
    // 1.
    job.setParallel(std::max(1, std::min(2, QThread::idealThreadCount())));
    // The start hook runs on the job's threads; the message is queued to the status bar's thread,
    // and the QPointer drops it if the bar is gone by then.
    QPointer<QStatusBar> status = Status1;
    job.setStartHook([status](const QString &source) {
        QMetaObject::invokeMethod(
            status.data(),
            [status, source] {
                if (status)
                    status->showMessage(QStringLiteral(" Converting ") + source);
            },
            Qt::QueuedConnection);
    });
    // Both job and runner are locals, so m_runner is valid only until runWithProgress returns and
    // is cleared right after it.
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("picture conversion"), QStringLiteral("picture conversions"));
    m_running = true;
    // Replace All holds for one run only.
    m_replaceAll = false;
    m_runner = &runner;
    widgets::runWithProgress(
        runner, QStringLiteral("Converting"), this, m_jobs,
        [this, &job](widgets::JobProgressDialog &progress) {
            // The listener is installed once the progress window exists, and answerQuestion
            // receives it to suspend it around each message box.
            job.setQuestionListener(widgets::answerOnWindowThread<graphics::ConvertQuestion>(
                progress, [this, &job](widgets::JobProgressDialog &p, const graphics::ConvertQuestion &q) {
                    answerQuestion(job, p, q);
                }));
        });
    m_running = false;
    m_runner = nullptr;
    // The dialog closes after the run, whether the job completed or was cancelled.
    accept();
}

void ConvertDialog::answerQuestion(graphics::ConvertJob &job, widgets::JobProgressDialog &progress,
                                   const graphics::ConvertQuestion &q)
{
    // Once the job is cancelled, no box is shown.
    if (job.isCancelled())
        return;
    // beginQuestion and endQuestion bracket the box; every branch below reaches endQuestion and
    // then sends an answer.
    progress.beginQuestion();
    graphics::ConvertAnswer a = graphics::ConvertAnswer::Skip;
    // A failure is only reported; its answer stays Skip.
    if (q.kind == graphics::ConvertQuestion::Failure) {
        QString message = QStringLiteral("Unable to convert file ") + q.source;
        if (q.sameTarget)
            message += QStringLiteral("\n\n") + core::displayName(core::fileNameOf(q.target)) +
                       QStringLiteral(" was already made from another file of this conversion.");
        else if (q.targetIsSource)
            message += QStringLiteral("\n\n") + core::displayName(core::fileNameOf(q.target)) +
                       QStringLiteral(" is also one of the files being converted; it was left as it is.");
        widgets::AppMessageBox(message, QStringLiteral("Error"), core::MbIconWarning);
    } else if (m_replaceAll) {
        a = graphics::ConvertAnswer::Replace;
    } else {
        // The values are the positions of the buttons in the list passed below.
        enum { Replace, ReplaceAll, Skip, Cancel };
        const QString message = QStringLiteral("A file named “%1” already exists in %2.\n\nReplace it?")
                                    .arg(core::displayName(core::fileNameOf(q.target)),
                                         core::displayName(core::folderOf(q.target)));
        const int choice =
            widgets::AppChoiceBox(message, QStringLiteral("Replace or Skip"), core::MbIconQuestion,
                                  {QStringLiteral("&Replace"), QStringLiteral("Replace &All"),
                                   QStringLiteral("&Skip"), QStringLiteral("Cancel")},
                                  Skip, Cancel);
        switch (choice) {
        case ReplaceAll:
            m_replaceAll = true;
            // Replace All sets the flag for later questions, then answers this one like Replace.
            [[fallthrough]];
        case Replace:
            a = graphics::ConvertAnswer::Replace;
            break;
        case Skip:
            a = graphics::ConvertAnswer::Skip;
            break;
        // Cancel, and any other result such as a closed box, cancels the job.
        default:
            a = graphics::ConvertAnswer::Cancel;
        }
    }
    progress.endQuestion();
    job.answer(a);
}

void ConvertDialog::reject()
{
    if (m_running) {
        // During a run, Cancel or Escape only asks the runner to stop; the dialog stays open until
        // onConvert's accept closes it.
        if (m_runner)
            m_runner->cancel();
        return;
    }
    // Outside a run it closes as a normal rejection.
    QDialog::reject();
}
