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

class EncryptDialog : public QDialog
{
    Q_OBJECT

public:
    // `selectedFiles`: full paths of the items selected in the explorer window (folders among
    // them are left out); `currentFolder`: the folder that window shows.
    EncryptDialog(bool decrypt, const QStringList &selectedFiles, const QString &currentFolder,
                  QWidget *parent = nullptr);
    ~EncryptDialog() override;

    // Shows the dialog modally on the explorer window's selection. Returns QDialog's result.
    static int execute(bool decrypt, const QStringList &selectedFiles, const QString &currentFolder,
                       QWidget *parent);

    QString Mode; // "E" encrypts; anything else decrypts
    int FilesDone = 0;

    void EncryptOneFile(const QString &source, const QString &destination);
    void DecryptOneFile(const QString &source, const QString &destination);

public slots:
    void cmdOKClick();
    void cmdCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    bool encrypting() const { return Mode == QLatin1String("E"); }
    QString destinationFolder() const;
    void runOne(bool encrypt, const QString &source, const QString &destination);
    crypto::ReplaceAnswer askReplace(const QString &destination);

    QStringList m_selectedFiles;
    QString m_sourceFolder;
    bool m_shown = false;
    bool m_stopRun = false;   // a read or write error ended the run
    bool m_cancelled = false; // the user ended the run at a question
    bool m_replaceAll = false;
    QString m_runError;

    QGroupBox *GroupBox1;
    QTreeView *treeDest;
    QFileSystemModel *m_folders;
    QLabel *Label1;
    QLabel *lblSourceFolder;
    QGroupBox *grpSource;
    QListWidget *lstFiles;
    QLabel *lblKey;
    QLineEdit *txtKey;
    QGroupBox *grpNote;
    QLabel *Label3;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    crypto::Blowfish *Blowfish1;
    crypto::Sha1 *Hash;
};
