/*
 * Builds the Group Rename dialog and runs the rename when Rename is clicked. The list shows each
 * selected file's name, while the text box and the two radio buttons give the extension and
 * whether it replaces the current one or follows it. Replace is the default. renameFiles checks
 * the typed extension first and keeps the dialog open on an error. It then runs a GroupRenameJob
 * over the paths through runWithNotices, with a status bar counting renamed files. The (old, new)
 * path pairs the job reports are kept for execute to hand to its caller.
 */
#include "fileutil/ui/grouprenamedialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/utility.h"
#include "fileutil/engine/grouprename.h"
#include "fileutil/ui/noticerun.h"
#include "widgets/appmessagebox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fileutil {

GroupRenameDialog::GroupRenameDialog(const QString &folder, const QList<SelectedFile> &files, QWidget *parent,
                                     widgets::RunningJobs *jobs)
    : QDialog(parent), m_files(files), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmGroupRename"));
    setWindowTitle(QStringLiteral("Group Rename"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_folder = new QLabel(core::displayName(folder), this);
    m_folder->setObjectName(QStringLiteral("lblFolder"));
    auto *box = new QGroupBox(QStringLiteral(" Files to be renamed "), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    m_list = new QListWidget(box);
    m_list->setObjectName(QStringLiteral("lstFiles"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Each row shows the last part of the path, not the list caption.
    for (const SelectedFile &f : files)
        m_list->addItem(core::displayName(core::fileNameOf(f.path)));
    (new QVBoxLayout(box))->addWidget(m_list);

    auto *label = new QLabel(QStringLiteral("New extension:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_ext = new QLineEdit(this);
    m_ext->setObjectName(QStringLiteral("txtExt"));
    label->setBuddy(m_ext);

    auto *options = new QGroupBox(QStringLiteral(" Options "), this);
    options->setObjectName(QStringLiteral("grpOptions"));
    m_replace = new QRadioButton(QStringLiteral("Replace current extension"), options);
    m_append = new QRadioButton(QStringLiteral("Add to current extension"), options);
    m_replace->setChecked(true);
    auto *optionRows = new QVBoxLayout(options);
    optionRows->addWidget(m_replace);
    optionRows->addWidget(m_append);

    auto *rename = new QPushButton(QStringLiteral("&Rename"), this);
    rename->setObjectName(QStringLiteral("cmdRename"));
    rename->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(rename, &QPushButton::clicked, this, &GroupRenameDialog::renameFiles);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("Status1"));
    m_status->setSizeGripEnabled(false);

    auto *extRow = new QHBoxLayout;
    extRow->addWidget(label);
    extRow->addWidget(m_ext, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(rename);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_folder);
    layout->addWidget(box, 1);
    layout->addLayout(extRow);
    layout->addWidget(options);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    m_ext->setFocus();
}

void GroupRenameDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

int GroupRenameDialog::execute(const QString &folder, const QList<SelectedFile> &files, QWidget *parent,
                               widgets::RunningJobs *jobs, QList<std::pair<QString, QString>> *renamed)
{
    GroupRenameDialog dialog(folder, files, parent, jobs);
    const int result = dialog.exec();
    // Copied after exec whatever the result. After a Cancel the list is empty, since only
    // renameFiles fills m_renamed.
    if (renamed)
        *renamed = dialog.m_renamed;
    return result;
}

void GroupRenameDialog::renameFiles()
{
    if (m_running) // a second click before the progress window shows
        return;
    QString typed = m_ext->text();
    QString error;
    const QString ext = usableExtension(typed, &error);
    // An unusable extension stops here with a warning, leaving the dialog open for another try
    // with nothing renamed.
    if (!error.isEmpty()) {
        widgets::AppMessageBox(error, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
        return;
    }
    if (typed.startsWith(QLatin1Char('.'))) // the box shows the extension as it is used
        m_ext->setText(typed.mid(1));
    QStringList paths;
    for (const SelectedFile &f : std::as_const(m_files))
        paths << f.path;
    GroupRenameJob job(paths, ext, m_append->isChecked() ? ExtensionMode::Append : ExtensionMode::Replace);
    // shown holds the count last written to the status bar. The tick compares against it, so the
    // bar is rewritten only when renamed() has changed. Example: two ticks that both see 3 give a
    // single "Files renamed: 3".
    int shown = 0;
    m_running = true;
    runWithNotices(job, QStringLiteral("group rename"), QStringLiteral("group renames"),
                   QStringLiteral("Renaming"), this, m_jobs, [this, &job, &shown] {
                       if (job.renamed() == shown)
                           return;
                       shown = job.renamed();
                       m_status->showMessage(QStringLiteral("Files renamed: ") + QString::number(shown));
                   });
    m_running = false;
    // Read only after the run has ended, as renamedPaths requires. The dialog is accepted even if
    // every file failed, because each failure was already shown as a notice.
    m_renamed = job.renamedPaths();
    accept();
}

} // namespace fileutil
