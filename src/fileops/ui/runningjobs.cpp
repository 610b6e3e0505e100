#include "fileops/ui/runningjobs.h"

#include "core/text/utility.h"
#include "fileops/engine/fileoperation.h"
#include "widgets/appmessagebox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace fileops {

RunningJobs::RunningJobs(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("RunningFileJobs"));
}

RunningJobs::~RunningJobs()
{
    // Only cancelled and joined: their ends are not delivered into a window being destroyed.
    for (const QPointer<FileOperation> &op : std::as_const(m_operations))
        if (op)
            op->cancel();
    for (const QPointer<FileOperation> &op : std::as_const(m_operations))
        if (op)
            op->wait();
}

RunningJobs *RunningJobs::of(QWidget *widget, bool create)
{
    if (!widget)
        return nullptr;
    // A dialog's operations belong to the window the dialog was opened from.
    QWidget *top = widget;
    while (top->parentWidget())
        top = top->parentWidget();
    auto *jobs = top->findChild<RunningJobs *>(QStringLiteral("RunningFileJobs"), Qt::FindDirectChildrenOnly);
    if (!jobs && create)
        jobs = new RunningJobs(top);
    return jobs;
}

void RunningJobs::add(FileOperation *operation)
{
    m_operations << operation;
    connect(operation, &FileOperation::finished, this,
            [this, operation] { m_operations.removeAll(operation); });
}

int RunningJobs::count() const
{
    int n = 0;
    for (const QPointer<FileOperation> &op : m_operations)
        n += op && op->isRunning();
    return n;
}

void RunningJobs::cancelAll()
{
    const QList<QPointer<FileOperation>> operations = m_operations;
    // All are told first, so that they wind down together.
    for (const QPointer<FileOperation> &op : operations)
        if (op)
            op->cancel();
    for (const QPointer<FileOperation> &op : operations) {
        if (!op)
            continue;
        op->wait();
        // The end arrives as a queued call: deliver it now, the event loop may not run again.
        QCoreApplication::sendPostedEvents(op, QEvent::MetaCall);
    }
    m_operations.removeIf([](const QPointer<FileOperation> &op) { return !op || !op->isRunning(); });
}

bool endRunningJobs(QWidget *window)
{
    RunningJobs *jobs = RunningJobs::of(window, false);
    if (!jobs || jobs->count() == 0)
        return true;
    const int answer = widgets::AppMessageBox(
        jobs->count() == 1
            ? QStringLiteral("A file operation is still running. Do you want to cancel it?")
            : QStringLiteral("%1 file operations are still running. Do you want to cancel them?")
                  .arg(jobs->count()),
        QStringLiteral("Confirm"), core::MbIconQuestion | core::MbYesNo);
    if (answer != core::IdYes)
        return false;
    jobs->cancelAll();
    return true;
}

} // namespace fileops
