#pragma once
// The end of the desktop session reaches the program as SIGTERM (logout, shutdown) or SIGHUP
// (its terminal or session went away). SessionEndSignals takes both and reports them on the
// user interface's thread, where the main window closes as if the user had closed it.
#include <QObject>
#include <csignal>

class QSocketNotifier;

class SessionEndSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time. The previous handlers come back with
    // its destruction.
    explicit SessionEndSignals(QObject *parent = nullptr);
    ~SessionEndSignals() override;
    SessionEndSignals(const SessionEndSignals &) = delete;
    SessionEndSignals &operator=(const SessionEndSignals &) = delete;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Once per signal received (SIGTERM or SIGHUP).
    void received(int signal);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    struct sigaction m_previous[2] = {}; // of SIGTERM and SIGHUP
    QSocketNotifier *m_notifier = nullptr;
};
