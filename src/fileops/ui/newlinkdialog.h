#pragma once
// The "New Link" dialog: a target and a name, making a symbolic link in a folder.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace fileops {

class NewLinkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewLinkDialog(const QString &folder, QWidget *parent = nullptr);

    // Shows the dialog for `folder`; returns the path of the link made, or empty.
    static QString execute(const QString &folder, QWidget *parent = nullptr);

    // Makes the link `name` in `folder` pointing at `target`; never replaces an item.
    // Returns the link's path, or empty with `error` set.
    static QString makeLink(const QString &folder, const QString &target, const QString &name,
                            QString *error);

    QString createdPath() const { return m_created; }

    QLineEdit *txtTarget = nullptr;
    QLineEdit *txtName = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void accept() override; // makes the link; stays open with a message when that fails

private:
    QString m_folder;
    QString m_created;
    bool m_nameEdited = false;
};

} // namespace fileops
