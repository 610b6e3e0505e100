#pragma once
// The progress window of a file operation: it appears only when the work lasts longer than
// about half a second and shows the current name, items and bytes done and left, the speed,
// and a Cancel button. It also answers the operation's questions with the question dialogs.
#include "fileops/engine/fileoperation.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace widgets {
class RunningJobs;
}

namespace fileops {

class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ShowDelayMs = 500;

    // Watches `operation` (not owned); call before operation->start().
    explicit ProgressDialog(FileOperation *operation, QWidget *parent = nullptr);

    void refresh(); // reads the operation's counters into the labels
    // Failures told one by one in a message box of their own (not those skipped by a question).
    int failuresShown() const { return m_failuresShown; }

    // "Copying", "Moving", ... for the caption.
    static QString verbFor(FileOp op);
    // Texts of the labels, for a progress snapshot.
    static QString itemsText(const FileProgress &p);
    static QString bytesText(const FileProgress &p);
    static QString speedText(const FileProgress &p);

protected:
    void reject() override; // Escape and the close box cancel

private:
    void onQuestion(const FileQuestion &question);
    void onFinished();
    bool dueToShow() const;
    // While a question waits, this window stays hidden so that it never covers the question.
    void beginQuestion();
    void endQuestion(bool jobGoesOn);

    FileOperation *m_op;
    QLabel *m_current;
    QLabel *m_items;
    QLabel *m_bytes;
    QLabel *m_speed;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QTimer *m_timer;
    QElapsedTimer m_clock;
    int m_questions = 0; // questions open now
    int m_failuresShown = 0;
    bool m_shownBeforeQuestion = false;
    QPointer<QWidget> m_questionDialog;
};

// How a job ended, for a message box; empty when it did everything or was cancelled. A fatal
// error (a full or read-only target) is shown as it is; a job that skipped or failed items
// says how many, and which (the progress window leaves it out when each of them had a message
// box of its own already).
QString outcomeText(FileOp op, const FileJobResult &result);

// Runs `job` on a worker thread with the progress window and the question dialogs, and
// returns its result when it ends; events keep being processed meanwhile. A fatal error
// (a full or read-only target) and the outcome (outcomeText) are shown in a message box. `jobs` keeps the
// operation while it runs (the main window asks about it before it closes).
FileJobResult runFileJobWithProgress(FileJob &job, QWidget *parent = nullptr,
                                     widgets::RunningJobs *jobs = nullptr);

// Starts `job` and returns at once; `done` gets the result; everything is deleted after.
FileOperation *startFileJob(std::unique_ptr<FileJob> job, QWidget *parent, widgets::RunningJobs *jobs,
                            std::function<void(const FileJobResult &)> done = {});

// A runner for ShellFileOperation and other blocking callers: runFileJobWithProgress with
// `parent` as the owner of its windows and `jobs` as the keeper of its operations.
FileJobRunner progressJobRunner(QWidget *parent, widgets::RunningJobs *jobs);

} // namespace fileops
