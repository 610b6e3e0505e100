/*
 * Runs file jobs behind a progress window that appears only after a delay, refreshes it on a
 * timer, routes the operation's questions to message boxes or a conflict dialog, and reports how
 * each job ended. ProgressDialog watches a FileOperation: a 200 ms timer and a one-shot at
 * ShowDelayMs decide when to show it, and refresh() reads progress() into the labels. While
 * questions are open it stays hidden and counts them. runFileJobWithProgress waits in a local
 * event loop until the operation finishes, while startFileJob returns at once and deletes the
 * operation and the dialog afterwards. Both paths end in showOutcome, which leaves out failures
 * that were already reported one by one.
 */
#include "fileops/ui/progressdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/text/utility.h"
#include "fileops/ui/conflictdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/runningjobs.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace fileops {

namespace {

QString sizeText(qint64 bytes)
{
    // Negative sizes are shown as zero; bytesText passes total minus done, which is negative once
    // done runs past the total.
    return QLocale().formattedDataSize(std::max<qint64>(bytes, 0));
}

QString duration(qint64 seconds)
{
    // 75 gives "1 min 15 s" and 3725 gives "1 h 2 min"; from an hour up, the seconds are dropped.
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s")
            .arg(QString::number(seconds / 60), QString::number(seconds % 60));
    return QStringLiteral("%1 h %2 min")
        .arg(QString::number(seconds / 3600), QString::number(seconds / 60 % 60));
}

} // namespace

QString ProgressDialog::verbFor(FileOp op)
{
    switch (op) {
    case FileOp::Copy:
        return QStringLiteral("Copying");
    case FileOp::Move:
        return QStringLiteral("Moving");
    case FileOp::Trash:
        return QStringLiteral("Moving to the Trash");
    case FileOp::Delete:
        return QStringLiteral("Deleting");
    case FileOp::Rename:
        return QStringLiteral("Renaming");
    case FileOp::Link:
        return QStringLiteral("Creating Links");
    case FileOp::NewFolder:
        return QStringLiteral("Creating Folders");
    }
    // Reached only for a value outside the listed enumerators, and gives an empty caption.
    return {};
}

QString ProgressDialog::itemsText(const FileProgress &p)
{
    return QStringLiteral("%1 of %2 items done, %3 left")
        .arg(QString::number(p.itemsDone), QString::number(p.itemsTotal),
             QString::number(std::max<qint64>(p.itemsTotal - p.itemsDone, 0)));
}

QString ProgressDialog::bytesText(const FileProgress &p)
{
    return QStringLiteral("%1 of %2 done, %3 left")
        .arg(sizeText(p.bytesDone), sizeText(p.bytesTotal), sizeText(p.bytesTotal - p.bytesDone));
}

QString ProgressDialog::speedText(const FileProgress &p)
{
    // The label stays empty for the first 200 ms and while no byte is done, which also keeps
    // elapsedMs well above zero in the division below.
    if (p.elapsedMs < 200 || p.bytesDone <= 0)
        return QString();
    // For example, 5,000,000 bytes in 2,500 ms gives 2,000,000 bytes per second.
    const double perSecond = double(p.bytesDone) * 1000.0 / double(p.elapsedMs);
    QString text = sizeText(qint64(perSecond)) + QStringLiteral("/s");
    // With 20,000,000 bytes left at 2,000,000 per second the estimate is 10 + 1 = 11 s. The + 1
    // makes up for the truncation, so the estimate never reads 0 s while bytes remain.
    if (perSecond > 0 && p.bytesTotal > p.bytesDone)
        text += QStringLiteral(", about %1 left")
                    .arg(duration(qint64((p.bytesTotal - p.bytesDone) / perSecond) + 1));
    return text;
}

ProgressDialog::ProgressDialog(FileOperation *operation, QWidget *parent) : QDialog(parent), m_op(operation)
{
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(verbFor(operation->job().op()));
    auto *grid = new QGridLayout(this);
    auto make = [this](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    m_current = make("lblCurrent");
    m_current->setMinimumWidth(420);
    m_items = make("lblItems");
    m_bytes = make("lblBytes");
    m_speed = make("lblSpeed");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgProgress"));
    // The range is in thousandths, so refresh() maps the fraction done onto 0 to 1000.
    m_bar->setRange(0, 1000);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    grid->addWidget(m_current, 0, 0, 1, 2);
    grid->addWidget(m_bar, 1, 0, 1, 2);
    grid->addWidget(m_items, 2, 0, 1, 2);
    grid->addWidget(m_bytes, 3, 0, 1, 2);
    grid->addWidget(m_speed, 4, 0);
    grid->addWidget(m_cancel, 4, 1, Qt::AlignRight);
    // Cancel goes through the overridden reject(), which asks the operation to stop instead of
    // closing the window.
    connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::reject);

    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    // Shows the window once dueToShow() allows it, and refreshes the labels only while the window
    // is visible.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!isVisible() && dueToShow())
            show();
        if (isVisible())
            refresh();
    });
    // The delay counts from construction, which is why the dialog must exist before the operation
    // starts.
    m_clock.start();
    m_timer->start();
    // The first check comes at the delay itself, so a slow job shows up on time.
    QTimer::singleShot(ShowDelayMs, this, [this] {
        if (!isVisible() && dueToShow())
            show();
        // The labels are refreshed here even when the window stays hidden, so they are current
        // whenever it appears later.
        refresh();
    });
    connect(m_op, &FileOperation::questionAsked, this, &ProgressDialog::onQuestion);
    connect(m_op, &FileOperation::finished, this, &ProgressDialog::onFinished);
}

void ProgressDialog::refresh()
{
    const FileProgress p = m_op->progress();
    // Only the last part of the path is shown, for example Copying “a.txt”. Without a current item
    // the label holds only the verb.
    const QString name = p.current.isEmpty() ? QString() : core::displayName(core::fileNameOf(p.current));
    m_current->setText(name.isEmpty() ? verbFor(m_op->job().op())
                                      : QStringLiteral("%1 “%2”").arg(verbFor(m_op->job().op()), name));
    m_items->setText(itemsText(p));
    m_bytes->setText(bytesText(p));
    m_bytes->setVisible(p.bytesTotal > 0);
    m_speed->setText(speedText(p));
    // Bytes take precedence and items are the fallback: 3 of 12 items gives 0.25 and puts the bar
    // at 250. With no totals at all the bar stays at 0.
    const double fraction = p.bytesTotal > 0   ? double(p.bytesDone) / double(p.bytesTotal)
                            : p.itemsTotal > 0 ? double(p.itemsDone) / double(p.itemsTotal)
                                               : 0.0;
    m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void ProgressDialog::reject()
{
    // QDialog::reject is not called, so the window stays up until onFinished hides it. The
    // disabled button keeps repeated clicks from sending more cancel requests.
    m_cancel->setEnabled(false);
    m_op->cancel();
}

bool ProgressDialog::dueToShow() const
{
    // Never while a question is open, never once the operation has stopped running, and only after
    // ShowDelayMs on m_clock.
    return m_questions == 0 && m_op->isRunning() && m_clock.elapsed() >= ShowDelayMs;
}

void ProgressDialog::beginQuestion()
{
    // Only the first of several open questions records the visibility and hides the window. Later
    // ones only count, so the saved state is the one from before all of them.
    if (m_questions++ == 0) {
        m_shownBeforeQuestion = isVisible();
        hide();
    }
}

void ProgressDialog::endQuestion(bool jobGoesOn)
{
    // The window stays hidden while other questions remain open, when the answer stops the job, or
    // when the operation has already ended.
    if (--m_questions > 0 || !jobGoesOn || !m_op->isRunning())
        return;
    if (m_shownBeforeQuestion) {
        refresh();
        show();
    } else {
        // Not shown yet (a confirmation before the work): the delay counts from the answer.
        m_clock.restart();
    }
}

void ProgressDialog::onQuestion(const FileQuestion &q)
{
    // Cancelled meanwhile (the window closing): nobody waits for an answer any more.
    if (m_op->job().isCancelled())
        return;
    beginQuestion();
    // Questions are parented to this dialog's parent, because this window itself is hidden while
    // they are open.
    QWidget *owner = parentWidget();
    FileAnswer a;
    switch (q.kind) {
    case FileQuestion::ConfirmDelete:
        a.choice = widgets::AppMessageBox(q.message, QStringLiteral("Confirm"),
                                          core::MbIconWarning | core::MbYesNo) == core::IdYes
                       ? FileAnswer::Yes
                       : FileAnswer::No;
        // A No answer stops the job, so endQuestion leaves the window hidden.
        endQuestion(a.choice == FileAnswer::Yes);
        m_op->answer(a);
        return;
    case FileQuestion::NoTrash: {
        const int r = widgets::AppMessageBox(q.message, QStringLiteral("Confirm"),
                                             core::MbIconWarning | core::MbYesNoCancel);
        // Yes goes on with the item, No becomes Skip, and any other result cancels the job.
        a.choice = r == core::IdYes  ? FileAnswer::Yes
                   : r == core::IdNo ? FileAnswer::Skip
                                     : FileAnswer::Cancel;
        endQuestion(a.choice != FileAnswer::Cancel);
        m_op->answer(a);
        return;
    }
    case FileQuestion::Error:
        if (!q.canRetry) {
            // One message per failing item; the work goes on with the next.
            widgets::AppMessageBox(q.message, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
            // These counted failures let showOutcome skip the summary when every failure already
            // had a box of its own.
            ++m_failuresShown;
            a.choice = FileAnswer::Skip;
            endQuestion(true);
            m_op->answer(a);
            return;
        }
        // A retryable error falls through to the ConflictDialog below, as does every kind not
        // handled above.
        break;
    default:
        break;
    }
    // WA_DeleteOnClose frees the dialog when it closes, and m_questionDialog is a QPointer, so it
    // turns null at that point.
    auto *dialog = new ConflictDialog(q, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    m_questionDialog = dialog;
    connect(dialog, &ConflictDialog::answered, m_op, [this](const FileAnswer &answer) {
        endQuestion(answer.choice != FileAnswer::Cancel);
        m_op->answer(answer);
    });
    // open() returns at once, unlike the message boxes above, so this answer arrives later through
    // the answered signal.
    dialog->open();
    dialog->activateWindow();
}

void ProgressDialog::onFinished()
{
    m_timer->stop();
    hide();
    // A question of a job that was cancelled while it waited has no one to answer any more.
    if (m_questionDialog)
        m_questionDialog->close();
}

QString outcomeText(FileOp op, const FileJobResult &result)
{
    // A fatal error wins and is shown as it is. Only FinishedWithFailures produces a list; any
    // other state gives an empty text.
    if (!result.fatalError.isEmpty())
        return result.fatalError;
    if (result.state != core::Job::FinishedWithFailures)
        return {};
    // At most five errors are listed: with 8 errors the text ends with five lines and "(and 3
    // more)". The count in the heading comes from result.failures, not from the list.
    constexpr qsizetype shown = 5;
    QString text = result.failures == 1
                       ? QStringLiteral("%1 ended, but 1 item was not done:").arg(ProgressDialog::verbFor(op))
                       : QStringLiteral("%1 ended, but %2 items were not done:")
                             .arg(ProgressDialog::verbFor(op), QString::number(result.failures));
    text += QLatin1Char('\n');
    for (const QString &e : result.errors.mid(0, shown))
        text += QLatin1Char('\n') + e;
    if (result.errors.size() > shown)
        text += QStringLiteral("\n(and %1 more)").arg(result.errors.size() - shown);
    return text;
}

static void showOutcome(FileOp op, const FileJobResult &result, int failuresShown)
{
    // With no fatal error and failures 2 after 2 boxes were shown, nothing appears. With failures
    // 3, the full summary appears, including the two already seen.
    if (result.fatalError.isEmpty() && result.failures <= failuresShown)
        return;
    const QString text = outcomeText(op, result);
    if (!text.isEmpty())
        widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

FileJobResult runFileJobWithProgress(FileJob &job, QWidget *parent, widgets::RunningJobs *jobs)
{
    // The operation and the dialog live on this stack frame. loop.exec() keeps events flowing
    // until finished quits the loop, so both outlive the job.
    FileOperation operation(job);
    ProgressDialog dialog(&operation, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&operation, &FileOperation::finished, &loop, &QEventLoop::quit);
    if (jobs)
        jobs->add(&operation);
    operation.start();
    loop.exec();
    const FileJobResult result = operation.result();
    // failuresShown is read while the dialog still exists, just before it goes out of scope.
    showOutcome(job.op(), result, dialog.failuresShown());
    return result;
}

FileOperation *startFileJob(std::unique_ptr<FileJob> job, QWidget *parent, widgets::RunningJobs *jobs,
                            std::function<void(const FileJobResult &)> done)
{
    const FileOp op = job->op();
    // The operation takes over the job and is freed by deleteLater in the finished handler below.
    auto *operation = new FileOperation(std::move(job));
    // The dialog is the parent's child: it is gone when the parent went first.
    QPointer<ProgressDialog> dialog = new ProgressDialog(operation, parent);
    QObject::connect(operation, &FileOperation::finished, operation,
                     [operation, dialog, done, op](const FileJobResult &r) {
                         // When the dialog is already gone, zero failures count as shown, so every
                         // failure goes into the summary.
                         showOutcome(op, r, dialog ? dialog->failuresShown() : 0);
                         if (done)
                             done(r);
                         if (dialog)
                             dialog->deleteLater();
                         // deleteLater is used because this handler runs inside the operation's
                         // own finished signal.
                         operation->deleteLater();
                     });
    if (jobs)
        jobs->add(operation);
    operation->start();
    return operation;
}

FileJobRunner progressJobRunner(QWidget *parent, widgets::RunningJobs *jobs)
{
    // Both are QPointers, so a runner called after the parent or the keeper was destroyed passes
    // null instead of a dangling pointer.
    QPointer<QWidget> owner(parent);
    QPointer<widgets::RunningJobs> keeper(jobs);
    return [owner, keeper](FileJob &job) { return runFileJobWithProgress(job, owner.data(), keeper.data()); };
}

} // namespace fileops
