#pragma once
// Create Zip File (TfrmZip): puts the selected items of the active explorer window, or the
// folder of its tree, into an archive; the work runs as a job with its progress window.
#include "archive/engine/zipjob.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace widgets {
class RunningJobs;
}

class ZipDialog : public QDialog
{
    Q_OBJECT
public:
    // `treeFolder`: the folder of the explorer window's tree; `selection`: the full paths
    // selected in its list; `listMode`: the list had the focus ("L"), else the tree ("T").
    ZipDialog(const QString &treeFolder, const QStringList &selection, bool listMode,
              QWidget *parent = nullptr, widgets::RunningJobs *jobs = nullptr);

    static int execute(const QString &treeFolder, const QStringList &selection, bool listMode,
                       QWidget *parent, widgets::RunningJobs *jobs = nullptr);

    // "L" or "T", as the dialog was opened.
    QString ZipSource;

    // The archive name cmdOKClick would use for `typed` (folder and ".zip" added).
    QString archivePathFor(const QString &typed) const;

public slots:
    void cmdOKClick();

private:
    void formShow();

    QString m_treeFolder;
    QStringList m_selection;
    widgets::RunningJobs *m_jobs;
    QList<archive::FSpec> m_items; // lstFiles2

    QLabel *Label1, *lblSourceFolder, *Label2;
    QLineEdit *txtZipFile;
    QPushButton *m_browse;
    QGroupBox *grpSource;
    QListWidget *lstFiles;
    QGroupBox *grpAction;
    QRadioButton *m_add, *m_freshen, *m_update;
    QGroupBox *grpOptions;
    QCheckBox *chkSubdirs, *chkPaths, *chkSpan, *chkAes;
    QSpinBox *spinSpanSize;
    QLabel *lblKey;
    QLineEdit *txtPassword;
    QGroupBox *grpNote;
    QLabel *Label3;
    QPushButton *cmdOK, *cmdCancel;
    QLabel *Status1;
};
