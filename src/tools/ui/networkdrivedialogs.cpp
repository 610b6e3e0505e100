/*
 * Implements the two network-drive dialogs on top of the gio jobs. Map Network Drive checks the
 * address, runs a mount job with a progress window, and closes only when the mount succeeded.
 * Disconnect Network Drive starts a listing job as soon as it is built, fills its list when that
 * job ends, and runs an unmount job for the chosen mount. Both report failures in a warning box.
 */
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

// Runs the job with its progress window (whose Cancel ends gio); its error text, or empty when it
// succeeded or was cancelled (the user knows then).
QString runDriveJob(NetworkDriveJob &job, const QString &verb, QWidget *parent, widgets::RunningJobs *jobs)
{
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(QStringLiteral("network drive connection"),
                          QStringLiteral("network drive connections"));
    widgets::runWithProgress(runner, verb, parent, jobs);
    // A cancelled job returns no text, so the caller shows no box; it has also not succeeded, so
    // the dialog stays open.
    if (job.succeeded() || job.state() == core::Job::Cancelled)
        return {};
    // When the job failed without a message, this fixed text is used, so the box never comes up
    // empty.
    return job.errorText().isEmpty() ? QStringLiteral("gio failed.") : job.errorText();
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
    // OK runs connectDrive rather than accept, so the dialog stays open when the address is
    // rejected or the mount fails.
    connect(buttons.ok, &QPushButton::clicked, this, &MapDriveDialog::connectDrive);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("An smb://, sftp:// or nfs:// address:"), this));
    layout->addLayout(form);
    layout->addLayout(buttons.row);
}

void MapDriveDialog::connectDrive()
{
    // Surrounding spaces are trimmed before the check, so a pasted address with a trailing space
    // is still accepted.
    const QString address = m_address->text().trimmed();
    if (!isNetworkAddress(address)) {
        showError(QStringLiteral("Enter an smb://, sftp:// or nfs:// address"));
        return;
    }
    NetworkDriveJob job(address, {m_user->text(), m_domain->text(), m_password->text()});
    const QString error = runDriveJob(job, QStringLiteral("Connecting"), this, m_jobs);
    // The error box comes before the success check. A cancelled attempt gives neither an error nor
    // success, so it just returns with the dialog open.
    if (!error.isEmpty())
        showError(QStringLiteral("Unable to connect ") + address + QStringLiteral("\n") + error);
    if (!job.succeeded())
        return;
    // The password is cleared before accepting, so it does not stay in the edit once the dialog
    // closes.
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
    // The list and OK stay disabled until showMounts finds at least one mount.
    m_mounts->setEnabled(false);
    const widgets::DialogButtons buttons = widgets::makeOkCancel(this);
    m_ok = buttons.ok;
    m_ok->setEnabled(false);
    m_status = new QLabel(QStringLiteral("Looking for network drives..."), this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    // gio may wait on the network: the mounts are listed on a worker, and closing the dialog
    // first ends the listing (the runner cancels its job as it goes).
    m_listing = new core::JobRunner(
        std::make_unique<NetworkMountsJob>(), [](NetworkMountsJob &j) { j.run(); }, this);
    connect(m_listing, &core::JobRunner::ended, this, &DisconnectDriveDialog::showMounts);
    m_listing->start();
    connect(buttons.ok, &QPushButton::clicked, this, &DisconnectDriveDialog::disconnectDrive);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_mounts, &QListWidget::itemDoubleClicked, this, &DisconnectDriveDialog::disconnectDrive);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Network drives:"), this));
    layout->addWidget(m_mounts, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons.row);
}

bool DisconnectDriveDialog::isListing() const
{
    return m_listing->isRunning();
}

void DisconnectDriveDialog::showMounts()
{
    // The runner was built with a NetworkMountsJob, so casting its job back to that type holds.
    const auto &job = static_cast<const NetworkMountsJob &>(m_listing->job());
    for (const NetworkMount &m : job.mounts()) {
        auto *item =
            new QListWidgetItem(m.name + QStringLiteral("  (") + m.address + QLatin1Char(')'), m_mounts);
        // The item text joins the name and address for reading, while the address alone is kept
        // under UserRole for the unmount. Changing the display text therefore does not affect what
        // gets unmounted.
        item->setData(Qt::UserRole, m.address);
    }
    const bool any = m_mounts->count() > 0;
    // The first mount is preselected, so OK works without a click.
    if (any)
        m_mounts->setCurrentRow(0);
    m_mounts->setEnabled(any);
    m_ok->setEnabled(any);
    m_status->setText(any ? QString() : QStringLiteral("No network drives are connected."));
    // When mounts are found, the status line is hidden. When none are found, it says so and the
    // list and OK stay off.
    m_status->setVisible(!any);
}

void DisconnectDriveDialog::disconnectDrive()
{
    const QListWidgetItem *item = m_mounts->currentItem();
    // Nothing happens when there is no current item or while the listing still runs, for example
    // when a double-click reaches here early.
    if (!item || isListing())
        return;
    const QString address = item->data(Qt::UserRole).toString();
    NetworkDriveJob job(address);
    const QString error = runDriveJob(job, QStringLiteral("Disconnecting"), this, m_jobs);
    if (!error.isEmpty())
        showError(QStringLiteral("Unable to disconnect ") + address + QStringLiteral("\n") + error);
    // On failure or cancel the dialog stays open, so another mount can be chosen.
    if (job.succeeded())
        accept();
}

} // namespace tools
