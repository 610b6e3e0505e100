#include "explorer/ui/gotofolderdialog.h"
#include "widgets/dialogbuttons.h"

#include "explorer/ui/explorerwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GoToFolderDialog::GoToFolderDialog(ExplorerWindow *child, QWidget *parent) : QDialog(parent), m_child(child)
{
    setObjectName(QStringLiteral("frmGoToFolder"));
    setWindowTitle(QStringLiteral("GoToFolder"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    setFont(f);

    Label1 =
        new QLabel(QStringLiteral("Enter the full path of the folder to go to\n(i.e., c:\\windows):"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtFolder = new QLineEdit(this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    txtFolder->setMinimumWidth(320);
    Label1->setBuddy(txtFolder);
    const widgets::DialogButtons buttons = widgets::makeOkCancel(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    connect(cmdOK, &QPushButton::clicked, this, &GoToFolderDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &GoToFolderDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(txtFolder);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int GoToFolderDialog::execute(ExplorerWindow *child, QWidget *parent)
{
    GoToFolderDialog dialog(child, parent);
    return dialog.exec();
}

void GoToFolderDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    onShow();
}

void GoToFolderDialog::onShow()
{
    txtFolder->clear();
    txtFolder->setFocus(Qt::OtherFocusReason);
}

void GoToFolderDialog::accept()
{
    // The same typed-path rule as the window's location box: "~", variables, paths relative
    // to the window's folder, another letter case; what names no folder is reported there.
    if (m_child)
        m_child->goToTypedFolder(txtFolder->text());
    QDialog::accept();
}
