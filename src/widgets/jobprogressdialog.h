#pragma once
// The progress window of a job that is not a file operation (encryption, Destroy, and the
// jobs of later subsystems): it appears only when the work lasts longer than about half a
// second, shows what the job works on and how far it is, and has a Cancel button. While the
// job waits on a question it stays hidden, so that it never covers the question.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace core {
class JobRunner;
}

namespace widgets {

class RunningJobs;

class JobProgressDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ShowDelayMs = 500;

    // Watches `runner` (not owned); `verb` ("Encrypting") leads the caption and the current
    // item's line.
    JobProgressDialog(core::JobRunner *runner, const QString &verb, QWidget *parent = nullptr);

    void refresh();
    // Around a question of the job: hidden meanwhile; the delay counts again from the answer
    // when it was not shown yet.
    void beginQuestion();
    void endQuestion();

protected:
    void reject() override; // Escape, the close box and Cancel cancel the job

private:
    bool dueToShow() const;

    core::JobRunner *m_runner;
    QString m_verb;
    QLabel *m_current;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QTimer *m_timer;
    QElapsedTimer m_clock;
    int m_questions = 0;
    bool m_shownBeforeQuestion = false;
};

// Runs `runner` with its progress window (application modal once shown) and returns when the
// job has ended; events keep being processed meanwhile, so the windows stay responsive. The
// runner is kept by `jobs` while it runs (the main window asks about it before it closes).
// `setUp` sees the window before the job starts (to hook the job's questions to it).
void runWithProgress(core::JobRunner &runner, const QString &verb, QWidget *parent, RunningJobs *jobs,
                     const std::function<void(JobProgressDialog &)> &setUp = {});

// A listener for a job's questions (called on the job's thread) that hands each one to `answer`
// on the window's thread, with the progress window, while that window is still there.
template <typename Question>
std::function<void(const Question &)>
answerOnWindowThread(JobProgressDialog &progress,
                     std::function<void(JobProgressDialog &, const Question &)> answer)
{
    QPointer<JobProgressDialog> p(&progress);
    return [p, answer = std::move(answer)](const Question &q) {
        QMetaObject::invokeMethod(
            p,
            [p, answer, q] {
                if (p)
                    answer(*p, q);
            },
            Qt::QueuedConnection);
    };
}

} // namespace widgets
