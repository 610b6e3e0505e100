#pragma once
// The file operations a window started that are still running, kept by that window, so that
// it can cancel them and wait for their worker threads before it goes: a process that exits
// under a running copy leaves its temporary file behind and the rest of the job undone.
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace fileops {

class FileOperation;

class RunningJobs : public QObject
{
    Q_OBJECT
public:
    // The list kept by the top-level window of `widget`, made on first use when `create`;
    // none without a widget.
    static RunningJobs *of(QWidget *widget, bool create = true);

    // Keeps `operation` until it finishes or is deleted.
    void add(FileOperation *operation);
    int count() const;
    // Cancels every running operation and waits for each worker thread; each one's finished()
    // has been delivered when this returns.
    void cancelAll();

private:
    explicit RunningJobs(QObject *owner);
    // The window went without asking (destroyed directly): its operations still must not
    // outlive it on their threads.
    ~RunningJobs() override;
    QList<QPointer<FileOperation>> m_operations;
};

// Before `window` closes: when it runs file operations, asks whether to cancel them. Yes
// cancels them and waits for their end; returns false when the user wants them to go on
// (the window should stay open).
bool endRunningJobs(QWidget *window);

} // namespace fileops
