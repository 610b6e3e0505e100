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
    // True while an archive is being made.
    bool isRunning() const { return m_runner != nullptr; }

    // The smallest volume of a span: the split refuses smaller ones.
    static constexpr int MinSpanKB = 64;

public slots:
    void cmdOKClick();

protected:
    void reject() override; // while an archive is being made: cancels it

private:
    void formShow();

    QString m_treeFolder;
    QStringList m_selection;
    widgets::RunningJobs *m_jobs;
    class QObject *m_runner = nullptr; // the running job's core::JobRunner
    QList<archive::FSpec> m_items;     // lstFiles2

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
