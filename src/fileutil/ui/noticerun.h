#pragma once
// Runs a job of this folder with its progress window; each per-file message the job asks is
// shown in turn (the job waits for it to be read), then the job goes on with the next file.
#include "core/job/jobrunner.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"
#include "widgets/jobprogressdialog.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace fileutil {

// `tick` runs on the user interface thread now and then while the job runs, and at its end.
template <typename J>
void runWithNotices(J &job, const QString &singular, const QString &plural, const QString &verb,
                    QWidget *parent, widgets::RunningJobs *jobs, const std::function<void()> &tick = {})
{
    core::JobRunner runner(job, [&job] { job.run(); });
    runner.setDescription(singular, plural);
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, &ticker, tick);
        ticker.start(100);
    }
    widgets::runWithProgress(runner, verb, parent, jobs, [&job, &tick](widgets::JobProgressDialog &progress) {
        job.setNoticeListener(widgets::answerOnWindowThread<QString>(
            progress, [&job, &tick](widgets::JobProgressDialog &p, const QString &text) {
                if (job.isCancelled()) // the main window closing: nobody waits any more
                    return;
                if (tick)
                    tick();
                p.beginQuestion();
                widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
                p.endQuestion();
                job.acknowledge();
            }));
    });
    if (tick)
        tick();
}

} // namespace fileutil
