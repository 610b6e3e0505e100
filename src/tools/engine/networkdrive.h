#pragma once
// Network shares mounted and unmounted with the desktop's "gio mount": an smb://, sftp:// or
// nfs:// address, the credentials answered to gio's own questions on its standard input (never
// on a command line, where every user could read them).
#include <QList>
#include <QString>
#include <atomic>

namespace tools {

// True for an smb://, sftp:// or nfs:// address with a host.
bool isNetworkAddress(const QString &address);

struct Credentials
{
    QString user, domain, password;
};

// Mounts `address`. Each question gio asks ("User", "Domain", "Password") is answered once from
// `credentials`; a question asked again (a wrong password) or one it cannot answer ends the
// attempt. Returns true on success; otherwise `error` says why (gio's own message when it gave
// one). Waits at most `timeoutMs`; once `*cancel` is set, gio is ended at once. The same holds
// for the listing and the unmount below.
bool mountNetworkDrive(const QString &address, const Credentials &credentials, QString *error,
                       int timeoutMs = 60000, const std::atomic<bool> *cancel = nullptr);

struct NetworkMount
{
    QString name;    // as gio names it ("share on host")
    QString address; // its root address ("smb://host/share/")
};

// The network mounts gio lists (smb, sftp, nfs and the other remote kinds), each once.
QList<NetworkMount> networkMounts(int timeoutMs = 30000, const std::atomic<bool> *cancel = nullptr);

// Unmounts the mount at `address`; false with `error` set when gio refuses.
bool unmountNetworkDrive(const QString &address, QString *error, int timeoutMs = 60000,
                         const std::atomic<bool> *cancel = nullptr);

} // namespace tools

#include "core/job/job.h"

namespace tools {

// A mount or an unmount as a job beside the user interface (gio may wait on the network).
class NetworkDriveJob : public core::Job
{
public:
    // Mounts `address` with `credentials`.
    NetworkDriveJob(QString address, Credentials credentials)
        : m_address(std::move(address)), m_credentials(std::move(credentials)), m_mount(true)
    {
    }
    // Unmounts `address`.
    explicit NetworkDriveJob(QString address) : m_address(std::move(address)), m_mount(false) {}

    State run();

private:
    QString m_address;
    Credentials m_credentials;
    bool m_mount;
};

// The network mounts listed beside the user interface (gio may wait on the network).
class NetworkMountsJob : public core::Job
{
public:
    State run();
    // After run().
    const QList<NetworkMount> &mounts() const { return m_mounts; }

private:
    QList<NetworkMount> m_mounts;
};

} // namespace tools
