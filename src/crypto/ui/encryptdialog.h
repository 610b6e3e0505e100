#pragma once
// The Encrypt/Decrypt dialog: encrypts or decrypts the selected files of the active explorer
// window into another folder with a pass phrase.
#include "crypto/engine/filecrypt.h"

#include <QDialog>
#include <QStringList>

class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace crypto {
class Blowfish;
class Sha1;
} // namespace crypto
namespace core {
class JobRunner;
}
namespace widgets {
class JobProgressDialog;
class RunningJobs;
} // namespace widgets

class EncryptDialog : public QDialog
{
    Q_OBJECT

public:
    // `selectedFiles`: full paths of the items selected in the explorer window (folders among
    // them are left out); `currentFolder`: the folder that window shows. A run is a job
    // beside the user interface, kept by `jobs` while it runs (the main window asks about it
    // before it closes).
    EncryptDialog(bool decrypt, const QStringList &selectedFiles, const QString &currentFolder,
                  QWidget *parent = nullptr, widgets::RunningJobs *jobs = nullptr);
    ~EncryptDialog() override;

    // Shows the dialog modally on the explorer window's selection. Returns QDialog's result.
    static int execute(bool decrypt, const QStringList &selectedFiles, const QString &currentFolder,
                       QWidget *parent, widgets::RunningJobs *jobs = nullptr);

    // True while a run is going on (its progress window may show).
    bool isRunning() const { return m_running; }

    QString Mode; // "E" encrypts; anything else decrypts
    int FilesDone = 0;

    void EncryptOneFile(const QString &source, const QString &destination);
    void DecryptOneFile(const QString &source, const QString &destination);

public slots:
    void onOk();
    void onCancel();
    void reject() override; // during a run: cancels the run, and the run's end closes the dialog

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onShow();
    bool encrypting() const { return Mode == QLatin1String("E"); }
    QString destinationFolder() const;
    // Runs the files as one job with the progress window; the run's end is in m_stopRun,
    // m_runError and FilesDone.
    void runFiles(bool encrypt, const QList<std::pair<QString, QString>> &items);
    void answerQuestion(crypto::CryptJob &job, widgets::JobProgressDialog &progress,
                        const crypto::CryptQuestion &question);
    crypto::ReplaceAnswer askReplace(const QString &destination);

    QStringList m_selectedFiles;
    QString m_sourceFolder;
    widgets::RunningJobs *m_jobs;
    core::JobRunner *m_runner = nullptr; // during a run
    bool m_shown = false;
    bool m_running = false;
    bool m_stopRun = false; // a read or write error ended the run
    bool m_replaceAll = false;
    QString m_runError;

    QGroupBox *m_destinationBox;
    QTreeView *treeDest;
    QFileSystemModel *m_folders;
    QLabel *m_sourceLabel;
    QLabel *lblSourceFolder;
    QGroupBox *grpSource;
    QListWidget *lstFiles;
    QLabel *lblKey;
    QLineEdit *txtKey;
    QGroupBox *grpNote;
    QLabel *m_noteLabel;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    crypto::Blowfish *m_cipher;
    crypto::Sha1 *Hash;
};
