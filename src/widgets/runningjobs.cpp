#include "widgets/runningjobs.h"

#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"

#include <QCoreApplication>
#include <QEvent>

namespace widgets {

RunningJobs::RunningJobs(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("RunningJobs"));
}

RunningJobs::~RunningJobs()
{
    // Only cancelled and joined: their ends are not delivered into a window being destroyed.
    for (const QPointer<core::JobRunner> &r : std::as_const(m_runners))
        if (r)
            r->cancel();
    for (const QPointer<core::JobRunner> &r : std::as_const(m_runners))
        if (r)
            r->wait();
}

void RunningJobs::add(core::JobRunner *runner)
{
    if (!runner || m_runners.contains(runner))
        return;
    m_runners << runner;
    connect(runner, &core::JobRunner::ended, this, [this, runner] { m_runners.removeAll(runner); });
}

int RunningJobs::count() const
{
    int n = 0;
    for (const QPointer<core::JobRunner> &r : m_runners)
        n += r && r->isRunning();
    return n;
}

void RunningJobs::cancelAll()
{
    const QList<QPointer<core::JobRunner>> runners = m_runners;
    // All are told first, so that they wind down together.
    for (const QPointer<core::JobRunner> &r : runners)
        if (r)
            r->cancel();
    for (const QPointer<core::JobRunner> &r : runners) {
        if (!r)
            continue;
        r->wait();
        // The end arrives as a queued call: deliver it now, the event loop may not run again.
        QCoreApplication::sendPostedEvents(r, QEvent::MetaCall);
    }
    m_runners.removeIf([](const QPointer<core::JobRunner> &r) { return !r || !r->isRunning(); });
}

bool RunningJobs::endAll()
{
    const int n = count();
    if (n == 0)
        return true;
    // Named by what runs when it is all of one kind ("file operations"), else as tasks.
    QString one, many;
    for (const QPointer<core::JobRunner> &r : std::as_const(m_runners)) {
        if (!r || !r->isRunning())
            continue;
        if (one.isEmpty()) {
            one = r->description();
            many = r->descriptionPlural();
        } else if (one != r->description()) {
            one = QStringLiteral("task");
            many = QStringLiteral("tasks");
        }
    }
    const QString text = n == 1 ? QStringLiteral("A %1 is still running. Do you want to cancel it?").arg(one)
                                : QStringLiteral("%1 %2 are still running. Do you want to cancel them?")
                                      .arg(QString::number(n), many);
    if (AppMessageBox(text, QStringLiteral("Confirm"), core::MbIconQuestion | core::MbYesNo) != core::IdYes)
        return false;
    cancelAll();
    return true;
}

} // namespace widgets
