/*
 * Shared helpers for main-window tests: they find, write and read the main form's settings file,
 * start a shown MainWindow, wait until none of its explorer windows is still filling a listing,
 * and supply a job that ends only when cancelled. The tests write settings before calling
 * startMain.
 */
#pragma once
// Starts a main window offscreen on settings the test chose, and waits for listings.
#include "app/ui/mainwindow.h"
#include "core/job/job.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "explorer/ui/explorerwindow.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

inline QString mainSettingsPath()
{
    // A store for "frmMain" is built only to ask where its file lives.
    core::SettingsStore probe(QStringLiteral("frmMain"), core::mainFormSettings());
    return probe.filePath();
}

inline void writeMainSettings(const QJsonObject &values)
{
    const QString path = mainSettingsPath();
    // Removed first, so an empty object leaves no settings file at all.
    QFile::remove(path);
    if (values.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure QVERIFY returns from this helper and records the failure for the running test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(values).toJson());
}

inline QJsonObject readMainSettings()
{
    QFile f(mainSettingsPath());
    // A missing file gives an empty object; unparsable JSON does too, since a null document has no
    // object.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

inline bool waitForListings(MainWindow *m, int timeoutMs = 10000)
{
    // Polls while processing events; returns false if some window is still filling after
    // timeoutMs.
    return QTest::qWaitFor(
        [m] {
            for (ExplorerWindow *c : m->explorerWindows())
                if (c->isFilling())
                    return false;
            return true;
        },
        timeoutMs);
}

inline std::unique_ptr<MainWindow> startMain()
{
    auto m = std::make_unique<MainWindow>();
    m->resize(1000, 700);
    m->show();
    waitForListings(m.get());
    return m;
}

// Work that runs until it is cancelled: what a window must ask about, or cancel, when it closes.
struct UntilCancelledJob : core::Job
{
    void run()
    {
        begin();
        // Checks for cancellation every 2 ms, so the job finishes shortly after a cancel is asked.
        while (!isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        finish();
    }
};
