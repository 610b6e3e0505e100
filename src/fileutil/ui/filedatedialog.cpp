/*
 * Builds the Change File Date/Time dialog and runs the date change when OK is clicked. The
 * constructor lists the selected files with the name, size and date texts the explorer list showed
 * for them, and adds a date editor and a time editor. Each time the dialog is shown, the time is
 * reset to the current time. applyDate packs the chosen date and time into one value and builds a
 * FileDateJob over each file's path and caption. It runs the job through runWithNotices, and
 * m_running keeps OK and Cancel from acting until that returns.
 */
#include "fileutil/ui/filedatedialog.h"

#include "core/fs/pathcodec.h"
#include "fileutil/engine/filedate.h"
#include "fileutil/ui/noticerun.h"
#include "widgets/dialogbuttons.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fileutil {

namespace {

// The locale's short date with a four-digit year.
QString shortDateFormat()
{
    // Example: a short format "M/d/yy" becomes "M/d/yyyy". A format that already holds "yyyy" is
    // left alone, because replacing each "yy" inside it would give "yyyyyyyy".
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

} // namespace

FileDateDialog::FileDateDialog(const QString &folder, const QList<SelectedFile> &files, QWidget *parent,
                               widgets::RunningJobs *jobs)
    : QDialog(parent), m_files(files), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmFileDate"));
    setWindowTitle(QStringLiteral("Change File Date/Time"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *folderLabel = new QLabel(QStringLiteral("Folder: ") + core::displayName(folder), this);
    folderLabel->setObjectName(QStringLiteral("lblFolder"));
    auto *box = new QGroupBox(QStringLiteral(" Selected Files/Folders "), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    m_list = new QTreeWidget(box);
    m_list->setObjectName(QStringLiteral("lstFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
    m_list->setColumnWidth(0, 276);
    m_list->setColumnWidth(1, 65);
    m_list->setColumnWidth(2, 146);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The rows show the texts captured from the explorer list, so they match what the user saw
    // when the command was chosen.
    for (const SelectedFile &f : files) {
        auto *item = new QTreeWidgetItem(m_list, {f.caption, f.sizeText, f.dateText});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    (new QVBoxLayout(box))->addWidget(m_list);

    auto *changeTo = new QLabel(QStringLiteral("Change to:"), this);
    changeTo->setObjectName(QStringLiteral("Label3"));
    auto *dateLabel = new QLabel(QStringLiteral("Date"), this);
    dateLabel->setObjectName(QStringLiteral("Label1"));
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("txtDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(shortDateFormat());
    // Years the packed date cannot hold stay choosable: each file then says it failed.
    m_date->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    m_date->calendarWidget()->setFirstDayOfWeek(Qt::Sunday);
    dateLabel->setBuddy(m_date);
    auto *timeLabel = new QLabel(QStringLiteral("Time"), this);
    timeLabel->setObjectName(QStringLiteral("Label2"));
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("txtTime"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    timeLabel->setBuddy(m_time);

    const widgets::DialogButtons buttons = widgets::makeOkCancel(this);
    connect(buttons.ok, &QPushButton::clicked, this, &FileDateDialog::applyDate);
    connect(buttons.cancel, &QPushButton::clicked, this, &FileDateDialog::reject);

    auto *edits = new QGridLayout;
    edits->addWidget(changeTo, 0, 0, 1, 2);
    edits->addWidget(dateLabel, 1, 0);
    edits->addWidget(m_date, 1, 1);
    edits->addWidget(timeLabel, 2, 0);
    edits->addWidget(m_time, 2, 1);
    edits->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(folderLabel);
    layout->addWidget(box, 1);
    layout->addLayout(edits);
    layout->addLayout(buttons.row);
    resize(540, 360);
}

// The dialog lives on the stack only for the modal exec. The result is QDialog::Accepted once
// applyDate has run, and Rejected on Cancel or close.
int FileDateDialog::execute(const QString &folder, const QList<SelectedFile> &files, QWidget *parent,
                            widgets::RunningJobs *jobs)
{
    FileDateDialog dialog(folder, files, parent, jobs);
    return dialog.exec();
}

void FileDateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The time is set here rather than in the constructor, so it shows the moment the dialog
    // appears rather than when it was built.
    m_time->setTime(QTime::currentTime());
}

void FileDateDialog::reject()
{
    // Ignored while the date change runs, so the dialog cannot close under the job it is still
    // running.
    if (!m_running)
        QDialog::reject();
}

void FileDateDialog::applyDate()
{
    if (m_running)
        return;
    // One packed value is computed once and given to every file in the list.
    const quint32 packed = packFileDate(m_date->date(), m_time->time());
    QList<DatedFile> files;
    for (const SelectedFile &f : std::as_const(m_files))
        files.append({f.path, f.caption});
    FileDateJob job(files, packed);
    // Set before the run and cleared after it returns. This blocks reject and a repeated applyDate
    // for the whole run.
    m_running = true;
    runWithNotices(job, QStringLiteral("date change"), QStringLiteral("date changes"),
                   QStringLiteral("Changing dates"), this, m_jobs);
    m_running = false;
    // Accepted even when files failed, because each failure has already been shown as a notice. On
    // Accepted the caller refreshes the list.
    accept();
}

} // namespace fileutil
