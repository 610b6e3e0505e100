/*
 * Mounts, lists and unmounts network shares by running the gio command-line tool as a child
 * process and reading its merged output. Each call blocks the calling thread until gio ends or a
 * deadline passes, waiting at most 100 ms at a time so the optional cancel flag is checked often,
 * and kills gio when time runs out or a cancel is seen. Mounting answers gio's User, Domain and
 * Password prompts from the given credentials and takes a repeated prompt as a rejected answer.
 * NetworkDriveJob and NetworkMountsJob run these calls as jobs, with their own cancel flag and
 * fixed timeouts.
 */
#include "tools/engine/networkdrive.h"

#include "tools/engine/launcher.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace tools {

namespace {

// These schemes count as network mounts when listing; this is a wider set than isNetworkAddress
// accepts for mounting.
const QStringList RemoteSchemes = {QStringLiteral("smb"),  QStringLiteral("sftp"), QStringLiteral("nfs"),
                                   QStringLiteral("ftp"),  QStringLiteral("ftps"), QStringLiteral("dav"),
                                   QStringLiteral("davs"), QStringLiteral("afp")};

bool startGio(QProcess &gio, const QStringList &args, QString *error)
{
    const QString program = findInPath(QStringLiteral("gio"));
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("The program \"gio\" was not found.");
        return false;
    }
    gio.setProgram(program);
    gio.setArguments(args);
    gio.setProcessChannelMode(QProcess::MergedChannels);
    // Questions and messages in a language this reader knows.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    gio.setProcessEnvironment(env);
    // The channel is opened for reading and writing because mounting writes answers to gio's
    // standard input.
    gio.start(QIODevice::ReadWrite);
    if (!gio.waitForStarted()) {
        if (error)
            *error = QStringLiteral("The program \"gio\" could not be started.");
        return false;
    }
    return true;
}

// The last line of what gio said, without its prompt noise.
QString lastWords(const QString &output)
{
    // Empty lines are skipped, so a trailing newline does not leave an empty last line.
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

bool isCancelled(const std::atomic<bool> *cancel)
{
    // A null flag means the call cannot be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Waits a short while for gio to say something; short, so that a cancel is seen soon.
bool waitForWords(QProcess &gio, QDeadlineTimer deadline)
{
    // Waits the smaller of 100 ms and the time left; for example, with 40 ms left it waits 40 ms.
    return gio.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
}

// Ends gio when it is still running; says why.
bool stopGio(QProcess &gio, const std::atomic<bool> *cancel, QString *error)
{
    // Returns true only when gio had to be killed, that is when the wait loop ended on the
    // deadline or on a cancel; a cancel decides the message.
    if (gio.state() == QProcess::NotRunning)
        return false;
    gio.kill();
    gio.waitForFinished();
    if (error)
        *error = isCancelled(cancel) ? QStringLiteral("Cancelled.")
                                     : QStringLiteral("gio did not answer in time.");
    return true;
}

bool finish(QProcess &gio, const QString &output, QDeadlineTimer deadline, const std::atomic<bool> *cancel,
            QString *error)
{
    // Closing standard input means gio reads end of input instead of waiting for another answer.
    gio.closeWriteChannel();
    QString said = output;
    while (gio.state() != QProcess::NotRunning && !deadline.hasExpired() && !isCancelled(cancel))
        if (waitForWords(gio, deadline))
            said += QString::fromLocal8Bit(gio.readAll());
    if (stopGio(gio, cancel, error))
        return false;
    // Collects whatever arrived between the last wait and gio's exit.
    said += QString::fromLocal8Bit(gio.readAll());
    // Success is only a normal exit with code 0; otherwise gio's last line becomes the error.
    if (gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0)
        return true;
    if (error) {
        *error = lastWords(said);
        if (error->isEmpty())
            *error = QStringLiteral("gio failed.");
    }
    return false;
}

} // namespace

bool isNetworkAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("smb") || scheme == QLatin1String("sftp") ||
            scheme == QLatin1String("nfs"));
}

bool mountNetworkDrive(const QString &address, const Credentials &credentials, QString *error, int timeoutMs,
                       const std::atomic<bool> *cancel)
{
    QProcess gio;
    if (!startGio(gio, {QStringLiteral("mount"), address}, error))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QString pending, said;
    QStringList answered;
    // The prompt must end the pending text, so it matches only once gio has stopped after the
    // colon; for example, "User [guest]: " captures User.
    static const QRegularExpression question(QStringLiteral("(User|Domain|Password)[^:\\n]*:\\s*$"));
    while (gio.state() != QProcess::NotRunning && !deadline.hasExpired() && !isCancelled(cancel)) {
        if (!waitForWords(gio, deadline))
            continue;
        const QString chunk = QString::fromLocal8Bit(gio.readAll());
        pending += chunk;
        said += chunk;
        // pending keeps growing until a prompt matches, because a prompt can arrive split across
        // several reads.
        const QRegularExpressionMatch m = question.match(pending);
        if (!m.hasMatch())
            continue;
        const QString what = m.captured(1);
        pending.clear();
        if (answered.contains(what)) { // asked again: the answer was wrong
            // gio is killed at once, because answering again would only send the same rejected
            // value.
            gio.kill();
            gio.waitForFinished();
            if (error)
                *error = what == QLatin1String("Password")
                             ? QStringLiteral("The password was not accepted.")
                             : QStringLiteral("The %1 was not accepted.").arg(what.toLower());
            return false;
        }
        answered << what;
        // Any prompt other than User or Domain is answered with the password.
        const QString &answer = what == QLatin1String("User")     ? credentials.user
                                : what == QLatin1String("Domain") ? credentials.domain
                                                                  : credentials.password;
        gio.write(answer.toUtf8() + '\n'); // rules: text, not a path
    }
    return finish(gio, said, deadline, cancel, error);
}

QList<NetworkMount> networkMounts(int timeoutMs, const std::atomic<bool> *cancel)
{
    QProcess gio;
    QList<NetworkMount> mounts;
    if (!startGio(gio, {QStringLiteral("mount"), QStringLiteral("-l")}, nullptr))
        return mounts;
    // Listing needs no answers, so standard input is closed straight away.
    gio.closeWriteChannel();
    const QDeadlineTimer deadline(timeoutMs);
    while (gio.state() != QProcess::NotRunning && !deadline.hasExpired() && !isCancelled(cancel))
        gio.waitForFinished(int(qMin<qint64>(deadline.remainingTime(), 100)));
    // After a deadline or a cancel, an empty list is returned rather than a partial one.
    if (stopGio(gio, cancel, nullptr))
        return mounts;
    // "  Mount(0): share on host -> smb://host/share/"
    static const QRegularExpression line(
        QStringLiteral("^\\s*Mount\\(\\d+\\):\\s*(.*?)\\s*->\\s*(\\S+)\\s*$"));
    const QStringList lines = QString::fromLocal8Bit(gio.readAll()).split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        const QString address = m.captured(2);
        // Mounts whose address has any other scheme are skipped.
        if (!RemoteSchemes.contains(QUrl(address).scheme().toLower()))
            continue;
        // Only the first mount with a given address is kept.
        bool known = false;
        for (const NetworkMount &n : std::as_const(mounts))
            known = known || n.address == address;
        if (!known)
            mounts.append({m.captured(1), address});
    }
    return mounts;
}

bool unmountNetworkDrive(const QString &address, QString *error, int timeoutMs,
                         const std::atomic<bool> *cancel)
{
    QProcess gio;
    if (!startGio(gio, {QStringLiteral("mount"), QStringLiteral("-u"), address}, error))
        return false;
    return finish(gio, QString(), QDeadlineTimer(timeoutMs), cancel, error);
}

} // namespace tools

namespace tools {

core::Job::State NetworkDriveJob::run()
{
    begin();
    setCurrent(m_address);
    QString error;
    // Both calls get 60 s and this job's cancel flag.
    const bool done = m_mount ? mountNetworkDrive(m_address, m_credentials, &error, 60000, &cancelFlag())
                              : unmountNetworkDrive(m_address, &error, 60000, &cancelFlag());
    // The password is not kept longer than the attempt.
    m_credentials.password.fill(QLatin1Char(' '));
    m_credentials.password.clear();
    setCurrent({});
    return finish(done ? QString() : error);
}

core::Job::State NetworkMountsJob::run()
{
    begin();
    // Listing gets 30 s; a stopped listing leaves m_mounts empty.
    m_mounts = networkMounts(30000, &cancelFlag());
    return finish();
}

} // namespace tools
