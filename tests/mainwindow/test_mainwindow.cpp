/*
 * Tests of the main window, run by Qt Test under the program's own Application object. Before each
 * test, init writes empty settings. Each test then starts a main window, drives it through its
 * named commands, toolbar, keys and subwindows, and checks what the window shows and what it
 * writes to its settings file. The static helpers read state back out of a window: how wide the
 * Details columns are, a text dump of every command compared against a file in the source tree, a
 * process's caught signals from /proc, and the names shown by an explorer window's list and tree.
 * Thrower makes an exception leave event delivery, for the exception-filter test.
 */
#include "mainfixture.h"

#include "app/ui/application.h"
#include "app/ui/sessionend.h"
#include "app/ui/splashwindow.h"
#include "core/apperror.h"
#include "core/job/jobrunner.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/statuspanels.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/runningjobs.h"

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

// Throws a core::AppError carrying `message` when it is sent a QEvent::User; every other event
// goes on to QObject::event. exceptionFilter uses it so that an error leaves a synchronous
// sendEvent call.
class Thrower : public QObject
{
public:
    // The text of the thrown error; set before the User event is sent.
    QString message;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw core::AppError(message);
        return QObject::event(e);
    }
};

// The Details columns share the list's client width (0.35 + 0.12 + 0.25 + 0.23 of it).
static bool columnsFillTheList(ExplorerWindow *c)
{
    QHeaderView *header = c->list()->header();
    int sum = 0;
    // Only the first four sections are summed, the ones the fractions in the comment above cover.
    for (int i = 0; i < 4; ++i)
        sum += header->sectionSize(i);
    const int client = c->list()->detailsView()->viewport()->width();
    // The target is 0.95 of the viewport, truncated. The 4-pixel slack absorbs rounding in each
    // section: an 800-pixel viewport gives 760, so sums from 756 to 764 pass.
    if (std::abs(sum - int(client * 0.95)) <= 4)
        return true;
    // Both numbers are printed, so a failing QVERIFY shows how far off the columns were.
    qWarning("columns %d for a list of %d", sum, client);
    return false;
}

// The frame's commands as text: every menu with its items (objectName, text, shortcuts,
// enabled, checked, visible, tips, data) and separators, the command toolbar's buttons, and the
// shortcuts the frame itself answers. The folder names of the Window menu's list are left out.
static void dumpAction(QStringList &out, const QString &indent, QAction *a)
{
    if (a->isSeparator()) {
        out << indent + QStringLiteral("----");
        return;
    }
    QStringList keys;
    for (const QKeySequence &k : a->shortcuts())
        keys << k.toString(QKeySequence::PortableText);
    // State reads "on" or "off", then "checked" or "unchecked" only for checkable actions, then
    // "hidden" when invisible. A plain disabled action reads just "off".
    QString state = a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off");
    if (a->isCheckable())
        state += a->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
    if (!a->isVisible())
        state += QStringLiteral(" hidden");
    QString line = QStringLiteral("%1 \"%2\" [%3] %4 tip=\"%5\" status=\"%6\" data=%7")
                       .arg(a->objectName(), a->text(), keys.join(QLatin1Char(',')), state, a->toolTip(),
                            a->statusTip(), a->data().toString());
    // The home path is replaced so the dump does not depend on who runs the tests: a tip naming a
    // file under home reads "<home>/..." instead.
    out << indent + line.replace(QDir::homePath(), QStringLiteral("<home>"));
    // A submenu is written under its action and recursed into, with four more spaces of indent per
    // level, so nesting shows in the dump.
    if (QMenu *sub = a->menu()) {
        out << indent + QStringLiteral("  menu %1").arg(sub->objectName());
        for (QAction *child : sub->actions())
            dumpAction(out, indent + QStringLiteral("    "), child);
    }
}

static QStringList commandDump(MainWindow *m)
{
    QStringList out;
    out << QStringLiteral("menubar %1").arg(m->menuBar()->objectName());
    for (QAction *a : m->menuBar()->actions())
        dumpAction(out, QStringLiteral("  "), a);
    auto *bar = m->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    out << QStringLiteral("toolbar %1 \"%2\"").arg(bar->objectName(), bar->windowTitle());
    for (QAction *a : bar->actions()) {
        // Each toolbar action is paired with the widget the bar made for it, so both the button
        // names and the action names are checked. A separator shows as "----" on the action side.
        QWidget *w = bar->widgetForAction(a);
        out << QStringLiteral("  %1 -> %2")
                   .arg(w ? w->objectName() : QString(),
                        a->isSeparator() ? QStringLiteral("----") : a->objectName());
    }
    QStringList frame;
    for (QAction *a : m->actions()) {
        QStringList keys;
        for (const QKeySequence &k : a->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        frame << QStringLiteral("  %1 [%2]").arg(a->objectName(), keys.join(QLatin1Char(',')));
    }
    // Sorted, so the dump does not depend on the order the frame's own actions were added.
    frame.sort();
    out << QStringLiteral("frame actions") << frame;
    return out;
}

// Whether process `pid` has a handler of its own for `signal` (SigCgt of /proc/<pid>/status).
static bool catchesSignal(qint64 pid, int signal)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has gone, or a status file that can't be read, counts as not catching, so a
    // caller that polls keeps waiting.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// The names listed by an explorer window, sorted.
static QStringList listedNames(ExplorerWindow *c)
{
    QStringList names;
    // Rows are read through the model's own entries rather than the view, so the result is the
    // same in every view style.
    for (int r = 0; r < c->list()->model()->rowCount(); ++r)
        names << c->list()->model()->entry(r).name;
    // Sorted so comparisons don't depend on the list's sort column.
    names.sort();
    return names;
}

// The folders the tree of an explorer window shows below `path`.
static QStringList treeNames(ExplorerWindow *c, const QString &path)
{
    explorer::FolderTreeModel *model = c->tree()->folderModel();
    const QModelIndex node = model->indexOfPath(path);
    // fetchMore runs before counting, so children the model loads on demand are included. The
    // result is not sorted, so expected lists follow the model's order.
    model->fetchMore(node);
    QStringList names;
    for (int r = 0; r < model->rowCount(node); ++r)
        names << model->index(r, 0, node).data().toString();
    return names;
}

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so settings read and written here stay
    // out of the user's real configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Empty settings before every test, so a test does not start from what the previous test's
    // close wrote.
    void init() { writeMainSettings({}); }

    void firstStart()
    {
        auto m = startMain();
        QCOMPARE(m->explorerWindowCount(), 1);
        QMdiSubWindow *sub = m->mdiArea->subWindowList().first();
        QVERIFY(sub->isMaximized());
        ExplorerWindow *c = m->explorerWindows().first();
        // With no saved layout, the one window opens on the home folder.
        QCOMPARE(c->tree()->currentPath(), QDir::homePath());
        QCOMPARE(c->windowTitle(), QDir::homePath());
        // Laid out while the window was still hidden, the columns still fit the list shown.
        QVERIFY(columnsFillTheList(c));
        // Nothing of the window is left with its painting held.
        for (QWidget *w : {static_cast<QWidget *>(c), static_cast<QWidget *>(c->tree()),
                           c->list()->currentView()->viewport(), static_cast<QWidget *>(c->statusPanels())})
            QVERIFY(w->updatesEnabled());
        QVERIFY(!m->command("actCut")->icon().isNull());
        QCOMPARE(m->arrangeMode(), MainWindow::ArrangeMode::None);
        QVERIFY(!m->command("actPreview")->isChecked());
        QVERIFY(m->command("actNewWindow")->isEnabled());
        QVERIFY(!m->command("actBack")->isEnabled());
        QCOMPARE(c->history().entries(), QStringList{QDir::homePath()});
        // "MaxPreviewSize" reads 1000 after a first start and is written at exit.
        QCOMPARE(m->settings()->readInteger(QStringLiteral("MaxPreviewSize")), 1000);
        // Closing the main window writes the settings that the lines below read back.
        m->close();
        const QJsonObject saved = readMainSettings();
        QCOMPARE(saved.value(QStringLiteral("MaxPreviewSize")).toInt(), 1000);
        QCOMPARE(saved.value(QStringLiteral("NumChildren")).toInt(), 1);
        // The default of true makes a missing key fail, since only an explicit false passes.
        QCOMPARE(saved.value(QStringLiteral("PreviewOpen")).toBool(true), false);
        // The listing font at its design value is not written.
        for (const char *key :
             {"frmMain.Font.Charset", "frmMain.Font.Color", "frmMain.Font.Height", "frmMain.Font.Name",
              "frmMain.Font.Pitch", "frmMain.Font.Size", "frmMain.Font.Style"})
            QVERIFY2(!saved.contains(QLatin1String(key)), key);
    }

    void restoreWindows_data()
    {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("expected");
        QTest::newRow("three") << 3 << 3;
        // Only four window slots exist (keys 1 to 4 are written), so a saved count of seven
        // restores four.
        QTest::newRow("seven") << 7 << 4;
    }
    void restoreWindows()
    {
        QFETCH(int, saved);
        QFETCH(int, expected);
        QJsonObject v{{QStringLiteral("NumChildren"), saved}};
        for (int i = 1; i <= 4; ++i) {
            const QString k = QString::number(i);
            v.insert(QStringLiteral("Left") + k, 10 * i);
            v.insert(QStringLiteral("Top") + k, 20 * i);
            v.insert(QStringLiteral("Width") + k, 300 + i);
            v.insert(QStringLiteral("Height") + k, 200 + i);
            v.insert(QStringLiteral("State") + k, 0);
            // Window i gets view style i-1, so the four windows cover styles 0 to 3.
            v.insert(QStringLiteral("View") + k, i - 1);
        }
        writeMainSettings(v);
        auto m = startMain();
        QCOMPARE(m->explorerWindowCount(), expected);
        const QList<QMdiSubWindow *> subs = m->mdiArea->subWindowList(QMdiArea::CreationOrder);
        for (int i = 0; i < expected; ++i) {
            auto *c = qobject_cast<ExplorerWindow *>(subs[i]->widget());
            // Window index i gets slot i+1: the second window (i = 1) is expected at (20, 40),
            // sized 302 by 202.
            QCOMPARE(subs[i]->geometry(), QRect(10 * (i + 1), 20 * (i + 1), 300 + i + 1, 200 + i + 1));
            QCOMPARE(c->list()->viewStyle(), i);
            QCOMPARE(c->tree()->currentPath(), QDir::homePath());
        }
        // New Window stays enabled only while fewer than four windows are open; restoring three
        // leaves room for one more.
        QCOMPARE(m->command("actNewWindow")->isEnabled(), expected < 4);
        if (expected == 3) {
            m->command("actNewWindow")->trigger();
            QCOMPARE(m->explorerWindowCount(), 4);
            QVERIFY(!m->command("actNewWindow")->isEnabled());
        }
    }

    void fourthWindowAndClosing()
    {
        auto m = startMain();
        for (int i = 0; i < 3; ++i)
            m->command("actNewWindow")->trigger();
        QCOMPARE(m->explorerWindowCount(), 4);
        QVERIFY(!m->command("actNewWindow")->isEnabled());
        auto *button = m->findChild<QToolBar *>(QStringLiteral("ToolBar1"))
                           ->findChild<QToolButton *>(QStringLiteral("butNewWindow"));
        QVERIFY(button && !button->isEnabled());
        m->mdiArea->subWindowList().at(1)->close();
        // Polled, because the window may only go once the close has passed through the event loop.
        QTRY_COMPARE(m->explorerWindowCount(), 3);
        // Dropping below four windows re-enables the command.
        QVERIFY(m->command("actNewWindow")->isEnabled());
    }

    // The desktop shows a title with the display name appended unless it already ends with it
    // (Qt's platform windows do this); the program's name must show there exactly once.
    void titleNamesTheProgramOnce()
    {
        const QString name = QGuiApplication::applicationDisplayName();
        QCOMPARE(name, QStringLiteral("Quorvane"));
        // Builds the title the desktop shows: the title unchanged if it already ends with the
        // name, the bare name if the title is empty, otherwise the title, an em dash and the name.
        auto shown = [&name](const QWidget *w) {
            const QString title = w->windowTitle();
            if (title.endsWith(name))
                return title;
            return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
        };
        auto m = startMain();
        QMdiSubWindow *sub = m->mdiArea->subWindowList().first();
        QVERIFY(sub->isMaximized());
        // Maximized, the frame's title carries the folder and must still hold the program name
        // once.
        QCOMPARE(shown(m.get()).count(name), 1);
        QVERIFY(shown(m.get()).contains(QDir::homePath()));
        // With the subwindow restored, the shown title is the program name alone.
        sub->showNormal();
        QCOMPARE(shown(m.get()), name);
        sub->showMaximized();
        QCOMPARE(shown(m.get()).count(name), 1);
        QVERIFY(shown(m.get()).contains(QDir::homePath()));
    }

    void arrangement()
    {
        auto m = startMain();
        m->command("actNewWindow")->trigger();
        const QList<QMdiSubWindow *> two = m->mdiArea->subWindowList(QMdiArea::CreationOrder);
        // A second window ends the maximized state, and the two are tiled one above the other even
        // though the mode stays None.
        QVERIFY(!two[0]->isMaximized() && !two[1]->isMaximized());
        // Tiled horizontally: one above the other, full width.
        QCOMPARE(two[0]->geometry().width(), m->mdiArea->viewport()->width());
        // Each window starts at or below the bottom edge of the one before it.
        QVERIFY(two[1]->geometry().top() >= two[0]->geometry().bottom());
        QCOMPARE(m->arrangeMode(), MainWindow::ArrangeMode::None);

        m->command("actTileVert")->trigger();
        QCOMPARE(m->arrangeMode(), MainWindow::ArrangeMode::Vertical);
        m->command("actNewWindow")->trigger();
        const QList<QMdiSubWindow *> three = m->mdiArea->subWindowList(QMdiArea::CreationOrder);
        for (int i = 1; i < 3; ++i) // side by side, the new one included
            QVERIFY(three[i]->geometry().left() >= three[i - 1]->geometry().right());
        // Vertical tiling gives each window the area's full height.
        QCOMPARE(three[2]->geometry().height(), m->mdiArea->viewport()->height());

        m->command("actCascade")->trigger();
        QCOMPARE(m->arrangeMode(), MainWindow::ArrangeMode::Cascade);
        m->command("actNewWindow")->trigger();
        const QList<QMdiSubWindow *> four = m->mdiArea->subWindowList(QMdiArea::StackingOrder);
        // Cascaded windows are offset from one another, so the top two in stacking order do not
        // share a corner.
        QVERIFY(four[0]->geometry().topLeft() != four[1]->geometry().topLeft());
        // Four cascaded windows each keep a usable size with their content showing.
        const QRect area = m->mdiArea->viewport()->rect();
        for (QMdiSubWindow *w : four) {
            QVERIFY(area.contains(w->geometry()));
            // The minimum is 360 by 260, or the area's own size where the area is smaller.
            QVERIFY2(w->width() >= std::min(360, area.width()) && w->height() >= std::min(260, area.height()),
                     qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
        }
        // Four windows side by side: each list keeps the larger share of its narrow window.
        m->command("actTileVert")->trigger();
        for (ExplorerWindow *c : m->explorerWindows()) {
            const int tree = c->tree()->width(), list = c->list()->width();
            // The list must stay wider than the tree even in a quarter-width window.
            QVERIFY2(list > tree, qPrintable(QStringLiteral("tree %1, list %2").arg(tree).arg(list)));
            QVERIFY(columnsFillTheList(c));
        }
    }

    void activationSyncsViewButtons()
    {
        auto m = startMain();
        m->command("actLargeIcons")->trigger();
        ExplorerWindow *first = m->explorerWindows().first();
        // Large Icons is view style 0.
        QCOMPARE(first->list()->viewStyle(), 0);
        m->command("actNewWindow")->trigger();
        // The view buttons follow the active window, so they now show the new window's Details
        // view.
        QVERIFY(m->command("actDetails")->isChecked()); // the new window is in Details view
        m->mdiArea->setActiveSubWindow(m->mdiArea->subWindowList(QMdiArea::CreationOrder).first());
        // Activating the first window moves the checked button back to its Large Icons view.
        QVERIFY(m->command("actLargeIcons")->isChecked());
        QCOMPARE(m->activeExplorer(), first);
        auto *button = m->findChild<QToolBar *>(QStringLiteral("ToolBar1"))
                           ->findChild<QToolButton *>(QStringLiteral("butLargeIcons"));
        QVERIFY(button->isChecked());
    }

    void saveHookRecordsLayout()
    {
        auto m = startMain();
        m->command("actNewWindow")->trigger();
        m->explorerWindows().at(1)->list()->setViewStyle(2);
        m->close();
        const QJsonObject s = readMainSettings();
        QCOMPARE(s.value(QStringLiteral("NumChildren")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("View2")).toInt(), 2);
        // State1 of 0 records the first window as not maximized, since it was tiled when the
        // second opened.
        QCOMPARE(s.value(QStringLiteral("State1")).toInt(), 0);
        QVERIFY(s.value(QStringLiteral("MainForm")).toBool());
        QVERIFY(s.contains(QStringLiteral("Width1")));
    }

    // The end of the session (SIGTERM, SIGHUP) closes the main window as the user would: what
    // changed in this run is written, once, though both signals come; an open dialog is
    // cancelled and running work is cancelled without a question no one would answer.
    void sessionEndClosesAndSavesOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM") << int(SIGTERM) << int(SIGHUP);
        QTest::newRow("SIGHUP") << int(SIGHUP) << int(SIGTERM);
    }
    void sessionEndClosesAndSavesOnce()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        // The job runs until it is cancelled, so the session end must cancel it rather than wait
        // for it.
        UntilCancelledJob job;
        core::JobRunner runner(job, [&job] { job.run(); });
        QStringList asked;
        // Any message box is recorded and answered No. The test requires that none was asked.
        widgets::setMessageBoxAnswerer([&](const QString &message, const QString &, int) {
            asked << message;
            return int(core::IdNo);
        });

        auto m = startMain();
        SessionEndSignals sessionEnd;
        QVERIFY(sessionEnd.isInstalled());
        // The received signal is wired to endSession, so each caught signal calls it.
        connect(&sessionEnd, &SessionEndSignals::received, m.get(), &MainWindow::endSession);
        QSignalSpy ended(m.get(), &MainWindow::sessionEnded);
        // Counts the saves; two signals must still give only one.
        QSignalSpy saves(m->settings(), &core::SettingsStore::preSave);
        m->command("actNewWindow")->trigger();
        m->explorerWindows().at(1)->list()->setViewStyle(1);
        // Turns hidden files off from their default of on, giving a change this run must save.
        m->command("actShowHiddenFiles")->trigger();
        m->runningJobs()->add(&runner);
        runner.start();

        QDialog dialog(m.get());
        // Both signals are raised from inside the dialog's modal loop, so ending the session must
        // reject the open dialog before exec can return.
        QTimer::singleShot(0, [&] {
            ::raise(first);
            ::raise(second);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!m->isVisible());
        // Waiting lets the second signal be delivered, so the counts below show it changed
        // nothing.
        QTest::qWait(50); // the second signal has come and gone
        QCOMPARE(ended.size(), 1);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(asked, QStringList());
        QCOMPARE(job.state(), core::Job::Cancelled);
        widgets::setMessageBoxAnswerer({});

        const QJsonObject s = readMainSettings();
        QCOMPARE(s.value(QStringLiteral("NumChildren")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("View2")).toInt(), 1);
        // False because of the toggle above; the default is on.
        QCOMPARE(s.value(QStringLiteral("ShowHiddenFiles")), QJsonValue(false));
        QCOMPARE(s.value(QStringLiteral("MaxPreviewSize")).toInt(), 1000);
    }

    // The program itself, ended by the session: it saves and exits normally.
    void sessionEndInTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void sessionEndInTheProgram()
    {
        QFETCH(int, signal);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // XDG_CONFIG_HOME sends the program's configuration into this temporary folder, where its
        // settings file is quorvane/frmMain.json.
        QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/quorvane")));
        const QString file = config.path() + QStringLiteral("/quorvane/frmMain.json");
        {
            // The run changes them: the preview limit 0 becomes 1000, the layout is recorded.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A preview limit of 0 is written so the saved 1000 shows the run really wrote the
            // file.
            f.write(R"({"NumChildren": 2, "View2": 2, "MaxPreviewSize": 0})");
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // The offscreen platform lets the program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Under the sanitizers the exit is what counts here: leaks are the in-process tests'
        // concern, and a report at exit would change the exit code.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QV_APP), {});
        QVERIFY(p.waitForStarted());
        // The handlers are in place once the main window is built.
        QVERIFY(QTest::qWaitFor([&] { return catchesSignal(p.processId(), signal); }, 60000));
        QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
        QVERIFY(p.waitForFinished(60000));
        // A normal exit with code 0 shows the signal was handled rather than left to kill the
        // process.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject s = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(s.value(QStringLiteral("MaxPreviewSize")).toInt(), 1000);
        QCOMPARE(s.value(QStringLiteral("NumChildren")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("View2")).toInt(), 2);
        QVERIFY(s.value(QStringLiteral("MainForm")).toBool());
        QVERIFY(s.contains(QStringLiteral("Width1")));
    }

    // Configure User Tools' OK writes the settings at once; a save that fails says so.
    void userToolsOkWritesAtOnce_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("folder not writable") << false;
    }
    void userToolsOkWritesAtOnce()
    {
        QFETCH(bool, writable);
        auto m = startMain();
        const QString folder = QFileInfo(mainSettingsPath()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        if (!writable) {
            // The superuser can write into a folder whatever its permissions, so the failing case
            // cannot be produced.
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            // Read and search but no write, so saving a file into the folder fails.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
        QStringList told;
        widgets::setMessageBoxAnswerer([&](const QString &message, const QString &, int) {
            told << message;
            return int(core::IdOk);
        });
        bool seen = false;
        // Runs once the dialog's modal loop is running, because triggering the command below
        // blocks in the dialog until OK is clicked.
        QTimer::singleShot(0, [&] {
            QWidget *d = QApplication::activeModalWidget();
            QVERIFY(d && d->objectName() == QLatin1String("frmUserTools"));
            auto *grid = d->findChild<QTableWidget *>(QStringLiteral("Grid1"));
            grid->item(0, 0)->setText(QStringLiteral("Editor"));
            grid->item(0, 1)->setText(QStringLiteral("mousepad"));
            // OK writes the settings file at once.
            d->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            seen = true;
        });
        m->command("ConfigureUserTools1")->trigger();
        // Write permission is restored before any check, so a later test still finds a writable
        // folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        widgets::setMessageBoxAnswerer({});
        QVERIFY(seen);
        // The in-memory settings hold the tool in both cases; only the file on disk differs.
        const QString stored = m->settings()->readString(QStringLiteral("UserTool1"));
        QVERIFY(stored.contains(QStringLiteral("mousepad")));
        if (writable) {
            QCOMPARE(told, QStringList());
            QCOMPARE(readMainSettings().value(QStringLiteral("UserTool1")).toString(), stored);
        } else {
            // A failed save gives exactly one message, starting with the text checked below.
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().startsWith(QStringLiteral("The settings could not be saved: ")),
                     qPrintable(told.first()));
            QVERIFY(!readMainSettings().contains(QStringLiteral("UserTool1")));
        }
    }

    // View > Show Hidden Files (Alt+.), on at first: every explorer window, and one opened
    // later, leaves dot files and folders out of its list and tree at once; the choice is
    // stored and read at the next start.
    void showHiddenFiles()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"));
        t.file(QStringLiteral(".hidden"));
        t.dir(QStringLiteral(".config/app"));
        t.dir(QStringLiteral("sub"));
        // In sorted order, to match listedNames.
        const QStringList all{".config", ".hidden", "a.txt", "sub"};
        auto showRoot = [&](MainWindow *m) {
            for (ExplorerWindow *c : m->explorerWindows())
                c->navigateTo(t.root());
            // Returns whether every window's listing finished.
            return waitForListings(m);
        };
        auto pressAltDot = [](MainWindow *m) {
            // The main window is made active and the list view focused, so the key press reaches
            // the window's shortcut.
            QApplication::setActiveWindow(m);
            QWidget *target = m->activeExplorer()->list()->currentView();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Period, Qt::AltModifier);
        };
        {
            auto m = startMain();
            QAction *command = m->command("actShowHiddenFiles");
            QVERIFY(command->isChecked());
            // A second window, to show that the toggle reaches every open window.
            m->openExplorerWindow();
            QVERIFY(showRoot(m.get()));
            for (ExplorerWindow *c : m->explorerWindows()) {
                QCOMPARE(listedNames(c), all);
                // The tree shows folders only, so the hidden file never appears there.
                QCOMPARE(treeNames(c, t.root()), (QStringList{".config", "sub"}));
            }
            pressAltDot(m.get());
            QVERIFY(!command->isChecked());
            for (ExplorerWindow *c : m->explorerWindows()) {
                // Polled, since each window lists its folder again after the toggle.
                QTRY_COMPARE(listedNames(c), (QStringList{"a.txt", "sub"}));
                QCOMPARE(treeNames(c, t.root()), QStringList{"sub"});
            }
            // Opened after the toggle, this window must start with hidden files already left out.
            ExplorerWindow *later = m->openExplorerWindow();
            QVERIFY(showRoot(m.get()));
            QCOMPARE(listedNames(later), (QStringList{"a.txt", "sub"}));
            QCOMPARE(treeNames(later, t.root()), QStringList{"sub"});
            m->close();
        }
        // The choice written at close is read by the start below.
        QCOMPARE(readMainSettings().value(QStringLiteral("ShowHiddenFiles")), QJsonValue(false));

        auto m = startMain();
        QAction *command = m->command("actShowHiddenFiles");
        QVERIFY(!command->isChecked());
        QVERIFY(showRoot(m.get()));
        QCOMPARE(listedNames(m->activeExplorer()), (QStringList{"a.txt", "sub"}));
        pressAltDot(m.get());
        QVERIFY(command->isChecked());
        // The settings take the new value at once, before any close.
        QVERIFY(m->settings()->readBoolean(QStringLiteral("ShowHiddenFiles")));
        QTRY_COMPARE(listedNames(m->activeExplorer()), all);
        QCOMPARE(treeNames(m->activeExplorer(), t.root()), (QStringList{".config", "sub"}));
    }

    void listingFontRoundTrip()
    {
        {
            auto m = startMain();
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPointSize(12);
            f.setBold(true);
            m->setListingFont(f);
            m->close();
        }
        const QJsonObject saved = readMainSettings();
        QCOMPARE(saved.value(QStringLiteral("frmMain.Font.Name")).toString(), QStringLiteral("DejaVu Sans"));
        // The bold style is stored as "fsBold".
        QCOMPARE(saved.value(QStringLiteral("frmMain.Font.Style")).toString(), QStringLiteral("fsBold"));
        auto m = startMain();
        QCOMPARE(m->listingFont().family(), QStringLiteral("DejaVu Sans"));
        QVERIFY(m->listingFont().bold());
        // The tree takes the listing font too, so the restored bold shows there.
        QCOMPARE(m->explorerWindows().first()->tree()->font().bold(), true);
    }

    void damagedSettingsStartClean()
    {
        QDir().mkpath(QFileInfo(mainSettingsPath()).absolutePath());
        QFile f(mainSettingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The JSON stops partway, so the file cannot be parsed.
        f.write("{\"NumChildren\": 3, \"Top1\": ");
        f.close();
        auto m = startMain();
        // Unreadable settings give one window, as on a first start, and the close then writes a
        // complete file again.
        QCOMPARE(m->explorerWindowCount(), 1);
        m->close();
        QCOMPARE(readMainSettings().value(QStringLiteral("NumChildren")).toInt(), 1);
    }

    void menusAndNames()
    {
        auto m = startMain();
        for (const char *name :
             {"FFile1", "Edit1", "View1", "Tools1", "Window1", "Help1", "ArrangeIcons1", "New2"})
            QVERIFY2(m->findChild<QMenu *>(QLatin1String(name)), name);
        for (const char *name :
             {"butBack",      "butForward",    "butUp",         "butCut",     "butCopy",    "butPaste",
              "butDelete",    "butLargeIcons", "butSmallIcons", "butList",    "butDetails", "butExpand",
              "butCollapse",  "butFileFilter", "butNoFilter",   "butRefresh", "butPreview", "butNewWindow",
              "butTileHoriz", "butTileVert",   "butCascade",    "butZip",     "butUnzip",   "butConvert"})
            QVERIFY2(m->findChild<QToolBar *>(QStringLiteral("ToolBar1"))
                         ->findChild<QWidget *>(QLatin1String(name)),
                     name);
        QCOMPARE(m->command("actTileHoriz")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QCOMPARE(m->command("actBack")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
        QCOMPARE(m->command("Properties1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
        QCOMPARE(m->command("actUp")->toolTip(), QStringLiteral("Up One Level (Backspace)"));
        // The Window menu lists the open windows.
        m->findChild<QMenu *>(QStringLiteral("Window1"))->popup(QPoint());
        QTest::qWait(10);
        bool listed = false;
        for (QAction *a : m->findChild<QMenu *>(QStringLiteral("Window1"))->actions())
            listed = listed || a->text().endsWith(QDir::homePath());
        m->findChild<QMenu *>(QStringLiteral("Window1"))->hide();
        QVERIFY(listed);
        // One drive button per volume, the root file system among them.
        QVERIFY(!m->driveButtons.isEmpty());
        bool root = false;
        for (QToolButton *b : m->driveButtons)
            root = root || b->text() == QLatin1String("/");
        QVERIFY(root);
    }

    // The menus, toolbar and shortcuts as they were before the commands became one table.
    void commandsAsBefore()
    {
        auto m = startMain();
        const QStringList dump = commandDump(m.get());
        const QString expectedPath = QStringLiteral(QV_SOURCE_DIR "/tests/mainwindow/commands.txt");
        // With QV_WRITE_COMMANDS set, the expected file is overwritten with the current dump
        // first, so that run passes and the file can then be reviewed.
        if (qEnvironmentVariableIsSet("QV_WRITE_COMMANDS")) {
            QFile out(expectedPath);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write((dump.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        QFile f(expectedPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList expected =
            QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Goes to the longer of the two lists. value(i) gives an empty string past the end, so a
        // missing or extra line fails at its own index.
        for (qsizetype i = 0; i < std::max(dump.size(), expected.size()); ++i)
            QCOMPARE(dump.value(i), expected.value(i));
    }

    // The splash goes once the main window has restored its windows, with the program's event
    // loop running as it does after start-up (not only when a test flushes deferred deletes).
    void splashGoesWhenWindowsAreRestored()
    {
        QPointer<SplashWindow> splash = new SplashWindow;
        splash->show();
        QCoreApplication::processEvents();
        // On the stack, so it is destroyed when the test ends.
        MainWindow main;
        main.resize(800, 600);
        splash->closeWhenRestored(&main);
        main.show();
        QCOMPARE(main.explorerWindows().size(), 1);
        // A real event loop for 300 ms, rather than processEvents, so the splash must go the way
        // it does in the running program.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        // The QPointer is null if the splash deleted itself, so being deleted or merely hidden
        // both pass.
        QVERIFY(!splash || !splash->isVisible());
        // Deleting a null pointer does nothing, so this is fine either way.
        delete splash;
    }

    // Every shortcut belongs to one command; the keyboard habits of Linux file managers are
    // among them, and Shift+F10 and the Menu key stay free for the popup menus.
    void shortcutsAreUnique()
    {
        auto m = startMain();
        QHash<QKeySequence, QString> owner;
        for (QAction *a : m->actions())
            for (const QKeySequence &k : a->shortcuts()) {
                // A key seen twice fails the test, naming the key and both commands.
                QVERIFY2(!owner.contains(k), qPrintable(k.toString() + QLatin1Char(' ') + owner.value(k) +
                                                        QLatin1Char(' ') + a->objectName()));
                owner.insert(k, a->objectName());
            }
        QCOMPARE(owner.value(QKeySequence(Qt::ALT | Qt::Key_Up)), QStringLiteral("actUp"));
        QCOMPARE(owner.value(QKeySequence(Qt::ALT | Qt::Key_Left)), QStringLiteral("actBack"));
        QCOMPARE(owner.value(QKeySequence(Qt::ALT | Qt::Key_Right)), QStringLiteral("actForward"));
        // Shift+F10 and the Menu key must be left free.
        QVERIFY(!owner.contains(QKeySequence(Qt::SHIFT | Qt::Key_F10)));
        QVERIFY(!owner.contains(QKeySequence(Qt::Key_Menu)));
    }

    void driveButtonNavigates()
    {
        auto m = startMain();
        QToolButton *rootButton = nullptr;
        // If several buttons read "/", the last one is used.
        for (QToolButton *b : m->driveButtons)
            if (b->text() == QLatin1String("/"))
                rootButton = b;
        QVERIFY(rootButton);
        rootButton->click();
        QCOMPARE(m->activeExplorer()->folder(), QStringLiteral("/"));
    }

    void exceptionFilter_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shown");
        QTest::newRow("error") << "Something failed" << true;
        // A message about a read access violation is kept from the user, while an ordinary error
        // is shown.
        QTest::newRow("read access") << "Access violation. Read of address 00000000" << false;
    }
    void exceptionFilter()
    {
        QFETCH(QString, message);
        QFETCH(bool, shown);
        QStringList seen;
        // The hook replaces the error box and collects each message it would have shown.
        Application::setErrorBoxSeam([&](const QString &m) { seen << m; });
        Thrower t;
        t.message = message;
        QEvent e(QEvent::User);
        // sendEvent delivers at once, so the throw in Thrower::event happens here. The test only
        // goes on past this line if the exception does not escape the call.
        QCoreApplication::sendEvent(&t, &e); // the program goes on
        // The hook is removed before the checks, so a failed check cannot leave it in place for
        // later tests.
        Application::setErrorBoxSeam({});
        QCOMPARE(seen.size(), shown ? 1 : 0);
        if (shown)
            QCOMPARE(seen.first(), message);
    }
};

int main(int argc, char **argv)
{
    // The program's own Application class is created first, so every test, including
    // exceptionFilter, runs under its event handling.
    Application app(argc, argv);
    TestMainWindow t;
    // qExec runs the private slots in order, calling init before each test.
    return QTest::qExec(&t, argc, argv);
}
#include "test_mainwindow.moc"
