/*
 * Shows the applications registered for a file's MIME type along with a free command field, and on
 * OK launches the choice on the file. The constructor looks up the MIME type and its entries once
 * and keeps them; each list row carries its entry id under Qt::UserRole, which accept() maps back
 * to an entry unless a typed command takes precedence. The list and the command field clear each
 * other, so only one choice is active at a time. When "Always" is checked, accept records the
 * choice as the default before launching; execute runs the dialog modally.
 */
#include "desktop/ui/openwithdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace desktop {

OpenWithDialog::OpenWithDialog(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("OpenWithDialog"));
    setWindowTitle(QStringLiteral("Open With"));
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForFile(path);
    m_mime = mt.name();
    // Read once here; accept looks the selected id up in this same list.
    m_entries = desktop::entriesFor(m_mime);

    auto *grid = new QGridLayout(this);
    auto *intro = new QLabel(QStringLiteral("Choose the application to open \"%1\" (%2):")
                                 .arg(core::displayName(core::fileNameOf(path)), mt.comment()),
                             this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    lstApps = new QListWidget(this);
    lstApps->setObjectName(QStringLiteral("lstApps"));
    lstApps->setMinimumSize(360, 220);
    const QString def = desktop::defaultFor(m_mime);
    for (const DesktopEntry &e : m_entries) {
        // An absolute icon value is loaded from that file, any other is looked up as a theme name.
        QIcon icon = QDir::isAbsolutePath(e.icon) ? QIcon(e.icon) : QIcon::fromTheme(e.icon);
        auto *item = new QListWidgetItem(icon, e.name, lstApps);
        item->setData(Qt::UserRole, e.id);
        item->setToolTip(e.exec);
        // The first row added is selected at once and a later default replaces it; with entries A
        // and B and B the default, B ends up current.
        if (e.id == def || lstApps->count() == 1)
            lstApps->setCurrentItem(item);
    }
    auto *lblCommand = new QLabel(QStringLiteral("Other &command:"), this);
    txtCommand = new QLineEdit(this);
    txtCommand->setObjectName(QStringLiteral("txtCommand"));
    txtCommand->setPlaceholderText(QStringLiteral("program --option (the file is added at the end)"));
    lblCommand->setBuddy(txtCommand);
    cmdBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    chkAlways =
        new QCheckBox(QStringLiteral("&Always use this application for %1 files").arg(mt.comment()), this);
    chkAlways->setObjectName(QStringLiteral("chkAlways"));
    auto *buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    grid->addWidget(intro, 0, 0, 1, 3);
    grid->addWidget(lstApps, 1, 0, 1, 3);
    grid->addWidget(lblCommand, 2, 0);
    grid->addWidget(txtCommand, 2, 1);
    grid->addWidget(cmdBrowse, 2, 2);
    grid->addWidget(chkAlways, 3, 0, 1, 3);
    grid->addWidget(buttons, 4, 0, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &OpenWithDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OpenWithDialog::reject);
    connect(lstApps, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // accept prefers a non-empty command over the list, so picking a row clears the command.
    connect(lstApps, &QListWidget::itemClicked, this, [this] { txtCommand->clear(); });
    // textEdited fires only on user edits, not on setText.
    connect(txtCommand, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!t.isEmpty())
            lstApps->setCurrentItem(nullptr);
    });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        const QString f =
            QFileDialog::getOpenFileName(this, QStringLiteral("Program"), QStringLiteral("/usr/bin"));
        if (f.isEmpty())
            return;
        QString quoted = f;
        // Backslashes are doubled before quotes are escaped, so the added escapes are not doubled
        // again: a"b becomes "a\"b".
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        txtCommand->setText(QLatin1Char('"') + quoted + QLatin1Char('"'));
        // setText emits no textEdited, so the list is deselected here explicitly.
        lstApps->setCurrentItem(nullptr);
    });
}

void OpenWithDialog::execute(const QString &path, QWidget *parent)
{
    OpenWithDialog d(path, parent);
    // exec is modal; the dialog's outcome is not passed back.
    d.exec();
}

void OpenWithDialog::accept()
{
    auto fail = [](const QString &text) {
        widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
    };
    DesktopEntry entry;
    const QString command = txtCommand->text().trimmed();
    QString error;
    // Order of precedence: a typed command, then the selected row, else an error and the dialog
    // stays open.
    if (!command.isEmpty()) {
        entry.exec = command;
        entry.name = command;
        if (chkAlways->isChecked()) {
            // With Always checked, the command is first saved as an entry of its own; an empty id
            // means saving failed and error holds why.
            entry.id = desktop::addCommandEntry(command, m_mime, &error);
            if (entry.id.isEmpty()) {
                fail(error);
                return;
            }
        }
    } else if (QListWidgetItem *item = lstApps->currentItem()) {
        const QString id = item->data(Qt::UserRole).toString();
        for (const DesktopEntry &e : m_entries)
            if (e.id == id)
                entry = e;
    } else {
        fail(QStringLiteral("Choose an application or type a command."));
        return;
    }
    // Nothing is recorded without Always or for an entry that has no id.
    if (chkAlways->isChecked() && !entry.id.isEmpty() && !desktop::setDefault(m_mime, entry.id, &error)) {
        fail(QStringLiteral("Unable to record the choice: %1").arg(error));
        return;
    }
    // The file is passed as the single argument.
    if (!desktop::launch(entry, {m_path}, &error)) {
        fail(error);
        return;
    }
    // Reached only after launching succeeded, so every failure above leaves the dialog open.
    QDialog::accept();
}

} // namespace desktop
