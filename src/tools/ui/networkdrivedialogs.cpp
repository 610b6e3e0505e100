#include "tools/ui/networkdrivedialogs.h"

#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "tools/engine/networkdrive.h"
#include "widgets/appmessagebox.h"
#include "widgets/dialogbuttons.h"
#include "widgets/jobprogressdialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace tools {

namespace {

void showError(const QString &text)
{
    widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

// Runs the job with its progress window; its error text, or empty when it succeeded.
QString runDriveJob(NetworkDriveJob &job, const QString &verb, QWidget *parent, widgets::RunningJobs *jobs)
{
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("network drive connection"),
                          QStringLiteral("network drive connections"));
    widgets::runWithProgress(runner, verb, parent, jobs);
    if (job.succeeded())
        return {};
    return job.errorText().isEmpty() ? QStringLiteral("Cancelled.") : job.errorText();
}

} // namespace

MapDriveDialog::MapDriveDialog(QWidget *parent, widgets::RunningJobs *jobs) : QDialog(parent), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmMapNetworkDrive"));
    setWindowTitle(QStringLiteral("Map Network Drive"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_address = edit("txtAddress");
    m_address->setPlaceholderText(QStringLiteral("smb://server/share"));
    m_user = edit("txtUser");
    m_domain = edit("txtDomain");
    m_password = edit("txtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Address:"), m_address);
    form->addRow(QStringLiteral("&User:"), m_user);
    form->addRow(QStringLiteral("&Domain:"), m_domain);
    form->addRow(QStringLiteral("&Password:"), m_password);
    const widgets::DialogButtons buttons = widgets::makeOkCancel(this);
    connect(buttons.ok, &QPushButton::clicked, this, &MapDriveDialog::connectDrive);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("An smb://, sftp:// or nfs:// address:"), this));
    layout->addLayout(form);
    layout->addLayout(buttons.row);
}

void MapDriveDialog::connectDrive()
{
    const QString address = m_address->text().trimmed();
    if (!isNetworkAddress(address)) {
        showError(QStringLiteral("Enter an smb://, sftp:// or nfs:// address"));
        return;
    }
    NetworkDriveJob job(address, {m_user->text(), m_domain->text(), m_password->text()});
    const QString error = runDriveJob(job, QStringLiteral("Connecting"), this, m_jobs);
    if (!error.isEmpty()) {
        showError(QStringLiteral("Unable to connect ") + address + QStringLiteral("\n") + error);
        return;
    }
    m_password->clear();
    accept();
}

DisconnectDriveDialog::DisconnectDriveDialog(QWidget *parent, widgets::RunningJobs *jobs)
    : QDialog(parent), m_jobs(jobs)
{
    setObjectName(QStringLiteral("frmDisconnectNetworkDrive"));
    setWindowTitle(QStringLiteral("Disconnect Network Drive"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_mounts = new QListWidget(this);
    m_mounts->setObjectName(QStringLiteral("lstMounts"));
    for (const NetworkMount &m : networkMounts()) {
        auto *item =
            new QListWidgetItem(m.name + QStringLiteral("  (") + m.address + QLatin1Char(')'), m_mounts);
        item->setData(Qt::UserRole, m.address);
    }
    if (m_mounts->count() > 0)
        m_mounts->setCurrentRow(0);
    const widgets::DialogButtons buttons = widgets::makeOkCancel(this);
    buttons.ok->setEnabled(m_mounts->count() > 0);
    connect(buttons.ok, &QPushButton::clicked, this, &DisconnectDriveDialog::disconnectDrive);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_mounts, &QListWidget::itemDoubleClicked, this, &DisconnectDriveDialog::disconnectDrive);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Network drives:"), this));
    layout->addWidget(m_mounts, 1);
    layout->addLayout(buttons.row);
}

void DisconnectDriveDialog::disconnectDrive()
{
    const QListWidgetItem *item = m_mounts->currentItem();
    if (!item)
        return;
    const QString address = item->data(Qt::UserRole).toString();
    NetworkDriveJob job(address);
    const QString error = runDriveJob(job, QStringLiteral("Disconnecting"), this, m_jobs);
    if (!error.isEmpty()) {
        showError(QStringLiteral("Unable to disconnect ") + address + QStringLiteral("\n") + error);
        return;
    }
    accept();
}

} // namespace tools
