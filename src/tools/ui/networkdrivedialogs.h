#pragma once
// Map Network Drive and Disconnect Network Drive: an address with its credentials mounted with
// gio, and the network mounts listed for unmounting.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace core {
class JobRunner;
}
namespace widgets {
class RunningJobs;
}

namespace tools {

class MapDriveDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MapDriveDialog(QWidget *parent = nullptr, widgets::RunningJobs *jobs = nullptr);

public slots:
    void connectDrive(); // OK: mounts, closes on success, says why not otherwise

private:
    widgets::RunningJobs *m_jobs;
    QLineEdit *m_address, *m_user, *m_domain, *m_password;
};

class DisconnectDriveDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DisconnectDriveDialog(QWidget *parent = nullptr, widgets::RunningJobs *jobs = nullptr);

    // The mounts are still being listed (the list and OK are off meanwhile).
    bool isListing() const;

public slots:
    void disconnectDrive(); // OK: unmounts the chosen mount

private:
    void showMounts();

    widgets::RunningJobs *m_jobs;
    QListWidget *m_mounts;
    QLabel *m_status;
    QPushButton *m_ok;
    core::JobRunner *m_listing;
};

} // namespace tools
