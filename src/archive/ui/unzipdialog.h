#pragma once
// Extract From Zip File (TfrmUnzip): the archive's entries with tick boxes, a destination
// folder and the options; extracting runs as a job with its progress window, asking for the
// password and about existing files on the way.
#include "archive/engine/unzipjob.h"

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeView;

namespace widgets {
class JobProgressDialog;
class RunningJobs;
} // namespace widgets

class UnzipDialog : public QDialog
{
    Q_OBJECT
public:
    UnzipDialog(const QString &archive, QWidget *parent = nullptr, widgets::RunningJobs *jobs = nullptr);
    ~UnzipDialog() override;

    // Checks that `archive` can be read ("The selected file is not a Zip file", or the reader's
    // message, titled "Zip Error") and shows the dialog modally. Returns QDialog's result, or
    // QDialog::Rejected when the archive could not be read. The archive is read once, on a
    // worker, while the windows go on; the dialog shows what that reading found.
    static int execute(const QString &archive, bool fromPreview, QWidget *parent,
                       widgets::RunningJobs *jobs = nullptr);

    // The archive's directory is read on a worker from construction on; Extract waits for it.
    bool isLoading() const { return m_loading; }
    // Processes events until the directory is read; false when the archive could not be read.
    bool waitForListing();

    // True when the dialog works on the preview's file.
    bool FromPreview = false;

    QString destinationFolder() const;
    // Points the destination tree at `folder` (tests, and the archive's own folder at first).
    void setDestinationFolder(const QString &folder);
    QTableWidget *grid() const { return Grid1; }

signals:
    void listingReady();

public slots:
    void cmdSelectAllClick();
    void cmdDeselectAllClick();
    void cmdExtractClick();

protected:
    void reject() override;

private:
    struct Listing;
    void load();
    void showListing();
    void answerPassword(archive::UnzipJob &job, widgets::JobProgressDialog &progress,
                        const archive::PasswordQuestion &q);
    // An existing file or an entry that failed: the file operations' question.
    void answerFileQuestion(core::JobQuestion<fileops::FileQuestion, fileops::FileAnswer> &question,
                            widgets::JobProgressDialog &progress, const fileops::FileQuestion &q);

    QString m_archive;
    widgets::RunningJobs *m_jobs;
    bool m_running = false;
    class QObject *m_runner = nullptr;
    bool m_loading = false;
    std::shared_ptr<const Listing> m_listing;

    QGroupBox *grpZipFile;
    QTableWidget *Grid1;
    QPushButton *cmdSelectAll, *cmdDeselectAll;
    QGroupBox *GroupBox1;
    QTreeView *treeDest;
    QFileSystemModel *m_folders;
    QGroupBox *grpFiles;
    QRadioButton *m_allFiles, *m_selectedFiles;
    QGroupBox *grpOptions;
    QCheckBox *chkOverwrite, *chkSkipOlder, *chkPaths;
    QPushButton *cmdExtract, *cmdCancel;
    QLabel *Status1;
};
