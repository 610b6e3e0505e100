#pragma once
// The Change File Date/Time dialog: one date and time for the modification time of the
// selected files of the active explorer window.
#include "fileutil/ui/selectedfiles.h"

#include <QDialog>

class QDateEdit;
class QTimeEdit;
class QTreeWidget;
namespace widgets {
class RunningJobs;
}

namespace fileutil {

class FileDateDialog : public QDialog
{
    Q_OBJECT
public:
    FileDateDialog(const QString &folder, const QList<SelectedFile> &files, QWidget *parent = nullptr,
                   widgets::RunningJobs *jobs = nullptr);

    // Shows the dialog; returns QDialog::Accepted when OK ran (the caller refreshes the list).
    static int execute(const QString &folder, const QList<SelectedFile> &files, QWidget *parent,
                       widgets::RunningJobs *jobs);

public slots:
    void applyDate(); // cmdOK
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<SelectedFile> m_files;
    widgets::RunningJobs *m_jobs;
    QTreeWidget *m_list;
    QDateEdit *m_date;
    QTimeEdit *m_time;
    bool m_running = false;
};

} // namespace fileutil
