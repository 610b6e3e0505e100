#pragma once
// The Group Rename dialog: a new extension for the selected files of the active explorer
// window, replacing the current one or added after it.
#include "fileutil/ui/selectedfiles.h"

#include <QDialog>
#include <QList>
#include <utility>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStatusBar;
namespace widgets {
class RunningJobs;
}

namespace fileutil {

class GroupRenameDialog : public QDialog
{
    Q_OBJECT
public:
    // `folder`: the folder the window shows; `files`: its selected files (folders left out).
    GroupRenameDialog(const QString &folder, const QList<SelectedFile> &files, QWidget *parent = nullptr,
                      widgets::RunningJobs *jobs = nullptr);

    // Shows the dialog modally; `renamed`, when given, gets the files renamed (old, new path).
    static int execute(const QString &folder, const QList<SelectedFile> &files, QWidget *parent,
                       widgets::RunningJobs *jobs, QList<std::pair<QString, QString>> *renamed = nullptr);

public slots:
    void renameFiles();     // cmdRename
    void reject() override; // not while renaming: Cancel of the progress window stops it

private:
    QList<SelectedFile> m_files;
    widgets::RunningJobs *m_jobs;
    QLabel *m_folder;
    QListWidget *m_list;
    QLineEdit *m_ext;
    QRadioButton *m_replace;
    QRadioButton *m_append;
    QStatusBar *m_status;
    bool m_running = false;
    QList<std::pair<QString, QString>> m_renamed;
};

} // namespace fileutil
