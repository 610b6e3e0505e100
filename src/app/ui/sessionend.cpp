#include "app/ui/sessionend.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the pipe the handler reports into. A signal handler can reach nothing but
// process-wide state, and may do nothing but async-signal-safe calls: it writes the signal's
// number, and the notifier hands it to the user interface's thread.
std::atomic<int> g_writeEnd{-1};
constexpr int Signals[2] = {SIGTERM, SIGHUP};

extern "C" void onSessionSignal(int signal)
{
    const int saved = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a report: the close runs once anyway.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SessionEndSignals::SessionEndSignals(QObject *parent) : QObject(parent)
{
    if (g_writeEnd.load() >= 0) {
        qWarning("SessionEndSignals: already installed");
        return;
    }
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("SessionEndSignals: no pipe (%d)", errno);
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    g_writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndSignals::readPipe);
    struct sigaction sa = {};
    sa.sa_handler = onSessionSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
        // A signal the program was started to ignore (nohup) stays ignored.
        ::sigaction(Signals[i], nullptr, &m_previous[i]);
        if (m_previous[i].sa_handler != SIG_IGN)
            ::sigaction(Signals[i], &sa, nullptr);
    }
}

SessionEndSignals::~SessionEndSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(Signals[i], &m_previous[i], nullptr);
    g_writeEnd.store(-1);
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void SessionEndSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(m_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT received(bytes[i]);
}
