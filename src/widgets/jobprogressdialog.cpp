/*
 * Shows a running job's progress only once it has lasted ShowDelayMs. A 200 ms timer and a
 * one-shot at the delay both run the same tick, which shows the dialog when dueToShow holds and
 * then refreshes the label and bar from the runner's job. beginQuestion and endQuestion keep a
 * nesting count that hides the dialog while the job asks something. When the dialog had not been
 * shown before the question, the count restarts the delay. The runner's ended signal stops the
 * timer and hides the dialog. runWithProgress builds one, registers the runner with RunningJobs,
 * starts it and spins a local event loop until ended.
 */
#include "widgets/jobprogressdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "widgets/runningjobs.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace widgets {

JobProgressDialog::JobProgressDialog(core::JobRunner *runner, const QString &verb, QWidget *parent)
    : QDialog(parent), m_runner(runner), m_verb(verb)
{
    setObjectName(QStringLiteral("JobProgressDialog"));
    setWindowTitle(verb);
    auto *grid = new QGridLayout(this);
    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("lblCurrent"));
    m_current->setTextFormat(Qt::PlainText);
    m_current->setMinimumWidth(420);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgProgress"));
    // Tenths of a percent: refresh multiplies the clamped fraction by 1000.
    m_bar->setRange(0, 1000);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    grid->addWidget(m_current, 0, 0, 1, 2);
    grid->addWidget(m_bar, 1, 0, 1, 2);
    grid->addWidget(m_cancel, 2, 1, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &JobProgressDialog::reject);

    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    auto tick = [this] {
        if (!isVisible() && dueToShow())
            show();
        if (isVisible())
            refresh();
    };
    connect(m_timer, &QTimer::timeout, this, tick);
    m_clock.start();
    m_timer->start();
    // The first check comes at the delay itself, so a slow job shows up on time.
    QTimer::singleShot(ShowDelayMs, this, tick);
    connect(m_runner, &core::JobRunner::ended, this, [this] {
        m_timer->stop();
        hide();
    });
}

void JobProgressDialog::refresh()
{
    const core::Job &job = m_runner->job();
    const QString current = job.current();
    const QString name = current.isEmpty() ? QString() : core::displayName(core::fileNameOf(current));
    m_current->setText(name.isEmpty() ? m_verb : QStringLiteral("%1 “%2”").arg(m_verb, name));
    const core::JobCounters &c = job.counters();
    const qint64 bytesTotal = c.bytesTotal, total = c.total;
    // Bytes win over item counts. For example, 250 of 1000 bytes gives 0.25, so the bar reads 250.
    // With no byte total, 3 of 4 items gives 750. With neither total the bar reads 0.
    const double fraction = bytesTotal > 0 ? double(c.bytesDone) / double(bytesTotal)
                            : total > 0    ? double(c.done) / double(total)
                                           : 0.0;
    m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void JobProgressDialog::beginQuestion()
{
    // Only the outermost question records whether the dialog was up and hides it, so nested
    // questions cannot overwrite that record.
    if (m_questions++ == 0) {
        m_shownBeforeQuestion = isVisible();
        hide();
    }
}

void JobProgressDialog::endQuestion()
{
    // Stays hidden while an outer question is still open or once the job has stopped running.
    if (--m_questions > 0 || !m_runner->isRunning())
        return;
    if (m_shownBeforeQuestion) {
        refresh();
        show();
    } else {
        // Restarting the clock makes dueToShow wait a full ShowDelayMs from the answer.
        m_clock.restart();
    }
}

void JobProgressDialog::reject()
{
    // The dialog is not closed here; it hides when the runner's ended signal arrives.
    m_cancel->setEnabled(false);
    m_runner->cancel();
}

bool JobProgressDialog::dueToShow() const
{
    return m_questions == 0 && m_runner->isRunning() && !m_runner->job().isCancelled() &&
           m_clock.elapsed() >= ShowDelayMs;
}

void runWithProgress(core::JobRunner &runner, const QString &verb, QWidget *parent, RunningJobs *jobs,
                     const std::function<void(JobProgressDialog &)> &setUp)
{
    JobProgressDialog dialog(&runner, verb, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (setUp)
        setUp(dialog);
    QEventLoop loop;
    QObject::connect(&runner, &core::JobRunner::ended, &loop, &QEventLoop::quit);
    if (jobs)
        jobs->add(&runner);
    runner.start();
    // The loop is entered only while the runner runs; ended quits it.
    if (runner.isRunning())
        loop.exec();
}
} // namespace widgets
