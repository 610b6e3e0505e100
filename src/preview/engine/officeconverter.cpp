#include "preview/engine/officeconverter.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/text/percentencoding.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace preview {

namespace {

// LibreOffice asks to be started again (after setting up a fresh profile) with this code.
constexpr int RestartCode = 81;
constexpr int MaxRestarts = 2;
constexpr int QuitWaitMs = 5000;

// Runs in the child between fork and exec: the child is killed when the thread that started it
// ends (the user-interface thread, so with the program), and never outlives a parent that died
// before this line. It leads a process group of its own, so that whatever it starts in turn is
// ended with it.
void dieWithParent(pid_t parent)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
}

QString findOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    // soffice is a launcher script: the office itself is soffice.bin beside its real path, and
    // only a direct child can be given the parent-death signal.
    const QString real = QFileInfo(soffice).canonicalFilePath();
    const QString bin = QFileInfo(real).absolutePath() + QStringLiteral("/soffice.bin");
    return QFileInfo(bin).isExecutable() ? bin : soffice;
}

// The UNO bridge is installed for the system's Python; a Python of one's own (pyenv, a virtual
// environment) found first on PATH usually lacks it.
QString findPython()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

void removeTree(const QString &path)
{
    const core::PathInfo info = core::pathInfo(path);
    if (!info.isDir || info.isLink)
        return;
    const QByteArray root = core::encodePath(path);
    core::FolderWalker walker(root);
    walker.setVisitor([](const core::WalkEntry &e) {
        if (!e.isDir())
            ::unlinkat(e.dirFd, e.name, 0);
        return core::FolderWalker::Continue;
    });
    walker.setLeaveHook([](const core::WalkEntry &e) {
        ::unlinkat(e.dirFd, e.name, AT_REMOVEDIR);
        return core::FolderWalker::Continue;
    });
    walker.run();
    ::rmdir(root.constData());
}

// Ends the processes of one office on a thread of its own, so that no window waits for them:
// the client is told to quit and the office is given a few seconds to follow it (when asked
// politely), then both are killed with their process groups, reaped, and the profile is
// removed. Owned by the application object, whose end hurries and joins a stop still running.
class OfficeStopper : public QThread
{
public:
    OfficeStopper(QProcess *office, QProcess *client, QString profile, bool politely)
        : m_office(office), m_client(client), m_profile(std::move(profile)), m_politely(politely)
    {
        // Gone once it has run.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        for (QProcess *p : {m_office, m_client})
            if (p) {
                p->setParent(nullptr);
                p->moveToThread(this);
            }
    }
    ~OfficeStopper() override
    {
        m_hurry = true;
        wait();
    }

private:
    // Waits for `p` to end, at most `ms`, and less once hurried.
    bool waitFor(QProcess *p, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!m_hurry) {
            if (p->waitForFinished(int(qMin<qint64>(50, deadline.remainingTime()))))
                return true;
            if (p->state() == QProcess::NotRunning || deadline.hasExpired())
                return p->state() == QProcess::NotRunning;
        }
        return p->state() == QProcess::NotRunning;
    }

    void run() override
    {
        if (m_politely && m_client && m_client->state() == QProcess::Running) {
            m_client->write("quit\n");
            m_client->closeWriteChannel();
            m_client->waitForBytesWritten(1000);
            if (m_office)
                waitFor(m_office, QuitWaitMs);
            waitFor(m_client, 1000);
        }
        for (QProcess *p : {m_office, m_client}) {
            if (!p)
                continue;
            if (p->state() != QProcess::NotRunning) {
                // Not yet reaped, so the group is still the office's own (never 0: that would
                // be the program's own group).
                if (const pid_t pid = pid_t(p->processId()); pid > 0)
                    ::kill(-pid, SIGKILL);
                p->kill();
                p->waitForFinished(-1);
            }
            delete p;
        }
        if (m_office && !m_profile.isEmpty()) {
            removeTree(m_profile);
            // The folder of the offices' profiles goes with the last of them.
            ::rmdir(core::encodePath(QFileInfo(m_profile).path()).constData());
        }
    }

    QProcess *m_office, *m_client;
    QString m_profile;
    bool m_politely;
    std::atomic<bool> m_hurry = false;
};

} // namespace

QByteArray fileUrl(const QString &path)
{
    return "file://" + core::percentEncode(core::encodePath(path), "/");
}

QString OfficeConverter::clientScript()
{
    // Reads one request a line ("convert<TAB>source URL<TAB>target URL", "connect" or "quit")
    // and answers "ok" or "fail" (but not to "quit"). It connects at the first request, waiting
    // while the office starts.
    return QStringLiteral(R"PY(
import sys, time
try:
    import uno
    from com.sun.star.beans import PropertyValue
except Exception:
    sys.exit(3)
pipe = sys.argv[1]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
desktop = None
def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p
def connect():
    global desktop
    while desktop is None:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except Exception:
            time.sleep(0.05)
while True:
    line = sys.stdin.readline()
    if not line:
        break
    parts = line.rstrip("\n").split("\t")
    if parts[0] == "connect":
        # Made ready before the first document: connected, and the writer loaded once.
        try:
            connect()
            doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (prop("Hidden", True),))
            if doc is not None:
                doc.close(True)
            answer = "ok"
        except Exception:
            answer = "fail"
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()
        continue
    if parts[0] == "quit":
        try:
            if desktop is not None:
                desktop.terminate()
        except Exception:
            pass
        break
    try:
        connect()
        doc = desktop.loadComponentFromURL(parts[1], "_blank", 0,
            (prop("Hidden", True), prop("ReadOnly", True)))
        if doc is None:
            raise RuntimeError("not opened")
        try:
            doc.storeToURL(parts[2], (prop("FilterName", "Rich Text Format"), prop("Overwrite", True)))
        finally:
            doc.close(True)
        answer = "ok"
    except Exception:
        answer = "fail"
    sys.stdout.write(answer + "\n")
    sys.stdout.flush()
)PY");
}

OfficeConverter::OfficeConverter(OfficeSetup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The office hangs on this document (or on its start): it is stopped, and the next
        // request starts anew.
        const quint64 id = m_current;
        m_current = 0;
        m_preparing = false;
        stop(false);
        fail(id);
        next();
    });
}

OfficeConverter::~OfficeConverter()
{
    quit();
}

qint64 OfficeConverter::officePid() const
{
    return m_office && m_office->state() != QProcess::NotRunning ? m_office->processId() : 0;
}

quint64 OfficeConverter::convert(const QString &source, const QString &target)
{
    const quint64 id = ++m_lastId;
    for (const Request &r : m_waiting)
        fail(r.id);
    m_waiting.clear();
    m_waiting.push_back({id, fileUrl(source), fileUrl(target)});
    // Started from the event loop, so that finished() never comes from within this call.
    QTimer::singleShot(0, this, [this] { next(); });
    return id;
}

void OfficeConverter::fail(quint64 id)
{
    if (id)
        QMetaObject::invokeMethod(
            this, [this, id] { Q_EMIT finished(id, false); }, Qt::QueuedConnection);
}

bool OfficeConverter::start()
{
    if (m_office)
        return true;
    const QString office = m_setup.office.isEmpty() ? findOffice() : m_setup.office;
    const QString python = m_setup.python.isEmpty() ? findPython() : m_setup.python;
    if (office.isEmpty() || python.isEmpty() || m_setup.profile.isEmpty())
        return false;
    // A profile of its own for each office, made here: an office still being stopped may be
    // removing its own, in the same folder.
    if (!QDir().mkpath(m_setup.profile))
        return false;
    QByteArray templ = core::encodePath(m_setup.profile) + "/XXXXXX";
    if (!::mkdtemp(templ.data()))
        return false;
    m_profileDir = core::decodePath(templ);
    // Unique to this office (as its profile is): a second one with the same name would hand
    // its work to this one.
    const QString pipe = QStringLiteral("quorvane_office_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QFileInfo(m_profileDir).fileName());
    const pid_t self = ::getpid();

    m_office = new QProcess(this);
    m_office->setProgram(office);
    m_office->setArguments(
        {QStringLiteral("-env:UserInstallation=") + QString::fromLatin1(fileUrl(m_profileDir)),
         QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nocrashreport"),
         QStringLiteral("--nodefault"), QStringLiteral("--nologo"), QStringLiteral("--nofirststartwizard"),
         QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
         QStringLiteral("--accept=pipe,name=") + pipe + QStringLiteral(";urp;StarOffice.ComponentContext")});
    m_office->setStandardOutputFile(QProcess::nullDevice());
    m_office->setStandardErrorFile(QProcess::nullDevice());
    m_office->setChildProcessModifier([self] { dieWithParent(self); });
    // Queued, and only for the processes of the office running now: a failure to start may be
    // reported from within start(), and a process already stopped has nothing more to say.
    QProcess *officeProcess = m_office;
    connect(
        m_office, &QProcess::finished, this,
        [this, officeProcess](int code, QProcess::ExitStatus status) {
            if (officeProcess != m_office)
                return;
            if (status == QProcess::NormalExit && code == RestartCode && m_restarts < MaxRestarts) {
                ++m_restarts;
                m_office->start();
                return;
            }
            onEnded();
        },
        Qt::QueuedConnection);
    connect(
        m_office, &QProcess::errorOccurred, this,
        [this, officeProcess](QProcess::ProcessError e) {
            if (officeProcess == m_office && e == QProcess::FailedToStart)
                onEnded();
        },
        Qt::QueuedConnection);

    m_client = new QProcess(this);
    m_client->setProgram(python);
    m_client->setArguments({QStringLiteral("-c"), clientScript(), pipe});
    m_client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_client->setChildProcessModifier([self] { dieWithParent(self); });
    QProcess *clientProcess = m_client;
    connect(m_client, &QProcess::readyReadStandardOutput, this, &OfficeConverter::onClientOutput);
    connect(
        m_client, &QProcess::finished, this,
        [this, clientProcess] {
            if (clientProcess == m_client)
                onEnded();
        },
        Qt::QueuedConnection);
    connect(
        m_client, &QProcess::errorOccurred, this,
        [this, clientProcess](QProcess::ProcessError e) {
            if (clientProcess == m_client && e == QProcess::FailedToStart)
                onEnded();
        },
        Qt::QueuedConnection);

    m_restarts = 0;
    m_office->start();
    m_client->start();
    return true;
}

void OfficeConverter::prepare()
{
    if (m_office || m_current)
        return;
    // Without an office nothing starts, and nothing fails.
    if (!start())
        return;
    m_preparing = true;
    m_timer->start(m_setup.timeoutMs);
    m_client->write("connect\n");
}

bool OfficeConverter::preparing() const
{
    return m_preparing;
}

void OfficeConverter::next()
{
    if (m_current || m_preparing || m_waiting.empty())
        return;
    const Request r = m_waiting.front();
    m_waiting.pop_front();
    if (!start()) {
        fail(r.id);
        return;
    }
    m_current = r.id;
    m_timer->start(m_setup.timeoutMs);
    m_client->write("convert\t" + r.sourceUrl + '\t' + r.targetUrl + '\n');
}

void OfficeConverter::onClientOutput()
{
    if (!m_client)
        return;
    m_clientBuffer += m_client->readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_clientBuffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_clientBuffer.left(nl);
        m_clientBuffer.remove(0, nl + 1);
        if (m_preparing) {
            // Ready (or not: a request then tries for itself).
            m_preparing = false;
            m_timer->stop();
            next();
        } else if (m_current) {
            endCurrent(line == "ok");
        }
    }
}

void OfficeConverter::endCurrent(bool ok)
{
    m_timer->stop();
    const quint64 id = m_current;
    m_current = 0;
    // Emitted now, not queued: the receiver reads the target before the next conversion
    // writes it.
    Q_EMIT finished(id, ok);
    next();
}

void OfficeConverter::onEnded()
{
    // The office or its client went away (crashed, killed, or could not start): what was
    // running fails, and the next request starts a new office.
    if (!m_office && !m_client)
        return;
    m_timer->stop();
    const quint64 id = m_current;
    m_current = 0;
    m_preparing = false;
    stop(false);
    fail(id);
    QTimer::singleShot(0, this, [this] { next(); });
}

void OfficeConverter::stop(bool politely)
{
    QProcess *office = m_office, *client = m_client;
    m_office = m_client = nullptr;
    m_clientBuffer.clear();
    if (!office && !client)
        return;
    for (QProcess *p : {office, client})
        if (p)
            p->disconnect(this);
    // Ended beside the window, never waited for here.
    auto *stopper = new OfficeStopper(office, client, office ? m_profileDir : QString(), politely);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        stopper->setParent(app);
        stopper->start();
    } else {
        stopper->start();
        delete stopper; // hurries and joins
    }
}

void OfficeConverter::quit()
{
    m_timer->stop();
    const quint64 id = m_current;
    m_current = 0;
    // A client busy with a document, or still connecting, would read the request to quit only
    // when done: such an office is not waited for.
    stop(id == 0 && !m_preparing);
    m_preparing = false;
    fail(id);
    for (const Request &r : m_waiting)
        fail(r.id);
    m_waiting.clear();
}

} // namespace preview
