/*
 * Builds a dialog that asks for a link target and a name and, on OK, makes a symbolic link with
 * that name in the folder it was opened for. The name field follows the last part of the target
 * until the user types in it, and Browse fills the target from a file chooser. accept() hands both
 * fields to the static makeLink, which checks them, calls symlink and turns errno into a message.
 * The dialog closes only when a path comes back, and execute() then reads that path through
 * createdPath().
 */
#include "fileops/ui/newlinkdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/errnotext.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace fileops {

NewLinkDialog::NewLinkDialog(const QString &folder, QWidget *parent) : QDialog(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("NewLinkDialog"));
    setWindowTitle(QStringLiteral("New Link"));
    auto *grid = new QGridLayout(this);
    auto *intro = new QLabel(QStringLiteral("Create a link in %1").arg(core::displayName(folder)), this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    auto *lblTarget = new QLabel(QStringLiteral("&Target:"), this);
    txtTarget = new QLineEdit(this);
    txtTarget->setObjectName(QStringLiteral("txtTarget"));
    txtTarget->setMinimumWidth(320);
    lblTarget->setBuddy(txtTarget);
    cmdBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    auto *lblName = new QLabel(QStringLiteral("&Name:"), this);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    lblName->setBuddy(txtName);
    auto *buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    grid->addWidget(intro, 0, 0, 1, 3);
    grid->addWidget(lblTarget, 1, 0);
    grid->addWidget(txtTarget, 1, 1);
    grid->addWidget(cmdBrowse, 1, 2);
    grid->addWidget(lblName, 2, 0);
    grid->addWidget(txtName, 2, 1, 1, 2);
    grid->addWidget(buttons, 3, 0, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &NewLinkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NewLinkDialog::reject);
    // textEdited fires only on typing, not on setText, so the automatic fill below never sets this
    // flag. Once it is set, the name stops following the target for the life of the dialog.
    connect(txtName, &QLineEdit::textEdited, this, [this] { m_nameEdited = true; });
    // The name follows the target until the user types one of their own.
    connect(txtTarget, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_nameEdited)
            return;
        // Trailing slashes are chopped first, so "/data/docs//" becomes "/data/docs" before
        // core::fileNameOf takes its name. The size > 1 guard stops the loop at a lone "/".
        QString clean = t.trimmed();
        while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
            clean.chop(1);
        txtName->setText(core::fileNameOf(clean));
    });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        widgets::FileDialogRequest request;
        request.caption = QStringLiteral("Target");
        request.folder = m_folder;
        request.resolveLinks = false;
        const QString f = widgets::chooseFile(request, this);
        if (!f.isEmpty())
            txtTarget->setText(f);
    });
}

QString NewLinkDialog::execute(const QString &folder, QWidget *parent)
{
    NewLinkDialog d(folder, parent);
    // In this file a dialog is accepted only through accept(), which sets m_created first. Cancel,
    // Escape or closing the window gives an empty string.
    return d.exec() == QDialog::Accepted ? d.createdPath() : QString();
}

QString NewLinkDialog::makeLink(const QString &folder, const QString &target, const QString &name,
                                QString *error)
{
    // The target is only checked for being blank. It is stored trimmed and need not exist, so a
    // dangling link can be made.
    if (target.trimmed().isEmpty()) {
        *error = QStringLiteral("Type the item the link should point to.");
        return {};
    }
    // Refuses names that cannot be a single entry of the folder: empty, containing a slash, or the
    // "." and ".." entries.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        *error = QStringLiteral("\"%1\" is not a valid name for a link.").arg(core::displayName(name));
        return {};
    }
    const QString path = core::AddBackslash(folder) + name;
    // symlink never replaces an existing entry and fails with EEXIST instead, which is what keeps
    // this function from overwriting an item.
    if (::symlink(core::encodePath(target.trimmed()).constData(), core::encodePath(path).constData()) != 0) {
        // errno is saved at once, before the QString calls below can change it.
        const int e = errno;
        *error = e == EEXIST
                     ? QStringLiteral("An item named \"%1\" already exists.").arg(core::displayName(name))
                     : QStringLiteral("Unable to create the link \"%1\": %2")
                           .arg(core::displayName(name), core::errnoText(e));
        return {};
    }
    return path;
}

void NewLinkDialog::accept()
{
    QString error;
    const QString path = makeLink(m_folder, txtTarget->text(), txtName->text(), &error);
    // An empty path means failure. The dialog stays open with its fields as typed, so the user can
    // correct them and press OK again.
    if (path.isEmpty()) {
        widgets::AppMessageBox(error, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
        return;
    }
    m_created = path;
    QDialog::accept();
}

} // namespace fileops
