#pragma once
// Go To Folder: moves an explorer window to a typed folder, and back when there is none.
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class ExplorerWindow;

class GoToFolderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GoToFolderDialog(ExplorerWindow *child, QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *txtFolder;
    QPushButton *cmdOK, *cmdCancel;

    // A new dialog for each opening, shown modally on `child`.
    static int execute(ExplorerWindow *child, QWidget *parent);

    // OK: takes what was typed.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onShow();

    QPointer<ExplorerWindow> m_child;
};
