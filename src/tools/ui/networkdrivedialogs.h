#pragma once
// Map Network Drive and Disconnect Network Drive: an address with its credentials mounted with
// gio, and the network mounts listed for unmounting.
#include <QDialog>

class QLineEdit;
class QListWidget;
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

public slots:
    void disconnectDrive(); // OK: unmounts the chosen mount

private:
    widgets::RunningJobs *m_jobs;
    QListWidget *m_mounts;
};

} // namespace tools
