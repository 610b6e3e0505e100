// The question dialogs, the progress window and ShellFileOperation through them, driven
// offscreen while real jobs run on their worker thread.
#include "core/text/utility.h"
#include "desktop/engine/trash.h"
#include "fileops/engine/shellfileoperation.h"
#include "fileops/ui/conflictdialog.h"
#include "fileops/ui/progressdialog.h"
#include "fileopstest.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/runningjobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <thread>
#include <unistd.h>

using namespace core;

using namespace desktop;

using namespace fileops;

using namespace widgets;

Q_DECLARE_METATYPE(fileops::FileAnswer::Choice)

namespace {

// Walks the top-level widgets and returns the first one of type T that is both visible and has
// exactly this object name, or nullptr when none matches; the watchers use it to find the dialogs
// the code under test opens on its own.
template <typename T> T *visible(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && t->objectName() == objectName)
            return t;
    return nullptr;
}

// Calls `step` every 20 ms on the UI thread until it returns true.
void whenever(QObject *owner, std::function<bool()> step)
{
    // The timer is a child of `owner`, so deleting the owner's timer children stops a watcher
    // whose step never returns true; several tests rely on that.
    auto *timer = new QTimer(owner);
    // The timer is the connection's context object, so deleting it also drops the lambda and the
    // `step` it holds, along with that step's references to the test's locals.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step())
            timer->stop();
    });
    timer->start(20);
}

} // namespace

// Each private slot is one test case. `m_owner` parents the watcher timers, so a test can find and
// delete them through `findChildren`.
class TestFileOpsUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after every test: the answerers the tests install capture their locals by reference, so
    // none may outlive its test.
    void cleanup() { widgets::setMessageBoxAnswerer({}); }
    void conflictDialogAnswers_data();
    void conflictDialogAnswers();
    void conflictIsAnsweredWhileTheJobWaits();
    void progressWindowOnlyForLongWorkAndCancels();
    void progressWindowStepsAsideForQuestions();
    void progressWindowWaitsForTheDeleteConfirmation();
    void operationsEndWithTheirWindow();
    void shellFileOperation_data();
    void shellFileOperation();
    void shellDeleteToTrash();
    void skippedItemsAreNoSuccess();

private:
    QObject m_owner;
};

void TestFileOpsUi::initTestCase()
{
    // Qt's test mode moves the standard locations to test folders, so the trash and settings the
    // code finds there are not the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

// Each row names the clicked button's object name, where an empty name means pressing Escape, and
// whether "apply to all" is checked. It then gives the answer expected back: cancel never comes
// back "for all", and neither does retry, even with the box checked.
void TestFileOpsUi::conflictDialogAnswers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("all");
    QTest::addColumn<FileAnswer::Choice>("choice");
    QTest::addColumn<bool>("forAll");
    // The column is declared as int, so the kinds are stored as plain ints and turned back into
    // `FileQuestion::Kind` when the row is fetched.
    const int conflict = FileQuestion::Conflict, error = FileQuestion::Error;
    QTest::newRow("replace") << conflict << "cmdReplace" << false << FileAnswer::Replace << false;
    QTest::newRow("keep both for all") << conflict << "cmdKeepBoth" << true << FileAnswer::KeepBoth << true;
    QTest::newRow("skip") << conflict << "cmdSkip" << false << FileAnswer::Skip << false;
    QTest::newRow("cancel is never for all")
        << conflict << "cmdCancel" << true << FileAnswer::Cancel << false;
    QTest::newRow("escape cancels") << conflict << "" << false << FileAnswer::Cancel << false;
    QTest::newRow("retry an error") << error << "cmdRetry" << true << FileAnswer::Retry << false;
    QTest::newRow("skip all errors") << error << "cmdSkip" << true << FileAnswer::Skip << true;
}

void TestFileOpsUi::conflictDialogAnswers()
{
    QFETCH(int, kind);
    QFETCH(QString, button);
    QFETCH(bool, all);
    QFETCH(FileAnswer::Choice, choice);
    QFETCH(bool, forAll);
    FileQuestion q;
    q.kind = FileQuestion::Kind(kind);
    // Set for every row; the "retry an error" row clicks `cmdRetry`, and `findChild` must find
    // that button there.
    q.canRetry = true;
    q.message = QStringLiteral("An item named “a.txt” already exists in “/x”.");
    ConflictDialog dialog(q);
    QSignalSpy answered(&dialog, &ConflictDialog::answered);
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel *>("lblMessage")->text(), q.message);
    dialog.findChild<QCheckBox *>("chkApplyToAll")->setChecked(all);
    if (button.isEmpty())
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.findChild<QPushButton *>(button)->click();
    // Exactly one `answered` emission per click or key, with the dialog hidden afterwards,
    // whatever the row.
    QCOMPARE(answered.size(), 1);
    // `first()` is the first emission's argument list, and its own `first()` is the `FileAnswer`
    // carried by that emission.
    const FileAnswer a = answered.first().first().value<FileAnswer>();
    QCOMPARE(a.choice, choice);
    QCOMPARE(a.forAll, forAll);
    QVERIFY(!dialog.isVisible());
}

void TestFileOpsUi::conflictIsAnsweredWhileTheJobWaits()
{
    TempTree t;
    t.file("src/a.txt", 0, "new");
    t.file("dst/a.txt", 0, "old");
    // The dialog is found and clicked by a timer: the user interface keeps running while
    // the job waits for the answer.
    whenever(&m_owner, [] {
        if (auto *d = visible<ConflictDialog>("ConflictDialog")) {
            d->findChild<QPushButton *>("cmdKeepBoth")->click();
            return true;
        }
        return false;
    });
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src/a.txt")}, t.path("dst")));
    const FileJobResult r = runFileJobWithProgress(job);
    QVERIFY(r.ok);
    // Keep both leaves the existing file untouched and gives the incoming one the next free name,
    // "a (2).txt".
    QCOMPARE(fot::read(t.path("dst/a.txt")), QByteArray("old"));
    QCOMPARE(fot::read(t.path("dst/a (2).txt")), QByteArray("new"));
}

void TestFileOpsUi::progressWindowOnlyForLongWorkAndCancels()
{
    TempTree t;
    t.file("src/quick.txt", 0, "q");
    // 64 << 20 is 67,108,864 bytes, 64 MiB.
    t.file("src/slow.bin", 0, fot::pattern(64 << 20));
    t.dir("dst");
    bool seen = false;
    QString current;
    // Never returns true, so it keeps recording the progress label across both jobs until it is
    // deleted at the end of the test.
    auto watch = [&] {
        if (auto *p = visible<ProgressDialog>("ProgressDialog")) {
            seen = true;
            current = p->findChild<QLabel *>("lblCurrent")->text();
        }
        return false;
    };
    whenever(&m_owner, watch);

    FileJob quick(FileOp::Copy, FileJob::intoFolder({t.path("src/quick.txt")}, t.path("dst")));
    QVERIFY(runFileJobWithProgress(quick).ok);
    // Waits past the show delay, so a window that the quick copy had scheduled would have appeared
    // by now.
    QTest::qWait(ProgressDialog::ShowDelayMs + 100);
    QVERIFY(!seen);

    // Slowed down on the worker thread, so that it lasts long enough to be shown and cancelled.
    FileJob slow(FileOp::Copy, FileJob::intoFolder({t.path("src/slow.bin")}, t.path("dst")));
    slow.setProgressHook(
        [](const FileProgress &) { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
    whenever(&m_owner, [] {
        auto *p = visible<ProgressDialog>("ProgressDialog");
        // Cancels only once the items label shows this one-item job, so the click reaches a window
        // that belongs to the slow copy.
        if (!p || !p->findChild<QLabel *>("lblItems")->text().contains("of 1 items"))
            return false;
        p->findChild<QPushButton *>("cmdCancel")->click();
        return true;
    });
    const FileJobResult r = runFileJobWithProgress(slow);
    QVERIFY(seen);
    QCOMPARE(current, QStringLiteral("Copying “slow.bin”"));
    QVERIFY(r.cancelled);
    // The cancelled copy leaves nothing of slow.bin in dst, not even a partial file.
    QCOMPARE(fot::entries(t.path("dst")), QStringList{"quick.txt"});
    // Both watchers are stopped and deleted here, since `watch` refers to `seen` and `current`,
    // which go away when the test returns.
    m_owner.findChildren<QTimer *>().value(0)->stop();
    qDeleteAll(m_owner.findChildren<QTimer *>());
}

void TestFileOpsUi::progressWindowStepsAsideForQuestions()
{
    TempTree t;
    t.dir("src");
    t.dir("dst");
    // Two 48 MiB files, 48 << 20 bytes each, put a conflicting small file between two long copies.
    QVERIFY(fot::write(t.path("src/1.bin"), fot::pattern(48 << 20)));
    QVERIFY(fot::write(t.path("src/a.txt"), "new"));
    QVERIFY(fot::write(t.path("src/2.bin"), fot::pattern(48 << 20)));
    QVERIFY(fot::write(t.path("dst/a.txt"), "old"));
    // The progress window is up while 1.bin copies; a.txt asks; 2.bin goes on after the answer.
    enum { Copying, Asking, Answered } stage = Copying;
    bool shownBefore = false, hiddenWhileAsking = true, questionOnTop = true, shownAfter = false;
    QElapsedTimer asking;
    whenever(&m_owner, [&] {
        auto *progress = visible<ProgressDialog>("ProgressDialog");
        auto *question = visible<ConflictDialog>("ConflictDialog");
        switch (stage) {
        case Copying:
            // Latched: one sighting of the progress window before the question is enough.
            shownBefore = shownBefore || progress;
            if (question) {
                stage = Asking;
                asking.start();
            }
            return false;
        case Asking:
            // Long enough for the progress window's own timer to have shown it again.
            hiddenWhileAsking = hiddenWhileAsking && !progress;
            // While the question is up, it must be the application's active modal widget on every
            // tick, not merely visible.
            questionOnTop = questionOnTop && QApplication::activeModalWidget() == question;
            if (asking.elapsed() < ProgressDialog::ShowDelayMs + 300)
                return false;
            question->findChild<QPushButton *>("cmdKeepBoth")->click();
            stage = Answered;
            return false;
        case Answered:
            shownAfter = shownAfter || progress;
            // Returning true stops the timer; if the window never comes back, the scope guard
            // below deletes the timer instead.
            return shownAfter;
        }
        return true;
    });
    // The guard runs on every return, including an early one from a failed QVERIFY, so the lambda
    // never outlives `stage` and the other flags it writes.
    const auto stopWatching = qScopeGuard([this] { qDeleteAll(m_owner.findChildren<QTimer *>()); });
    FileJob job(
        FileOp::Copy,
        FileJob::intoFolder({t.path("src/1.bin"), t.path("src/a.txt"), t.path("src/2.bin")}, t.path("dst")));
    job.setProgressHook(
        [](const FileProgress &) { std::this_thread::sleep_for(std::chrono::milliseconds(120)); });
    const FileJobResult r = runFileJobWithProgress(job);
    QVERIFY(r.ok);
    QCOMPARE(stage, Answered);
    QVERIFY(shownBefore);
    QVERIFY(hiddenWhileAsking);
    QVERIFY(questionOnTop);
    QVERIFY(shownAfter);
    QCOMPARE(fot::read(t.path("dst/a (2).txt")), QByteArray("new"));
}

void TestFileOpsUi::progressWindowWaitsForTheDeleteConfirmation()
{
    TempTree t;
    t.file("f/x.txt", 0, "x");
    // The person reads the question for a while; "Moving to the Trash 0%" must not cover it.
    bool progressShown = false;
    // The answerer blocks inside the confirmation for the show delay plus 400 ms while events keep
    // running, then checks whether a progress window appeared behind it before saying Yes.
    setMessageBoxAnswerer([&](const QString &, const QString &, int) {
        QTest::qWait(ProgressDialog::ShowDelayMs + 400);
        progressShown = visible<ProgressDialog>("ProgressDialog") != nullptr;
        return int(IdYes);
    });
    FileJob job(FileOp::Trash, FileJob::itemsOf({t.path("f/x.txt")}));
    // Points the job's home trash into the temporary tree, where the test then expects the item
    // under `files/`.
    job.setHomeTrash(t.path("Trash"));
    QVERIFY(runFileJobWithProgress(job).ok);
    QVERIFY(!progressShown);
    QVERIFY(!fot::exists(t.path("f/x.txt")));
    QCOMPARE(fot::read(t.path("Trash/files/x.txt")), QByteArray("x"));
}

void TestFileOpsUi::operationsEndWithTheirWindow()
{
    // A window destroyed without closing (no question asked) still takes its running copy with
    // it: cancelled, its thread joined, its temporary file gone.
    TempTree t;
    t.dir("src");
    t.dir("dst");
    QVERIFY(fot::write(t.path("src/big.bin"), fot::pattern(48 << 20)));
    auto *window = new QWidget;
    auto job =
        std::make_unique<FileJob>(FileOp::Copy, FileJob::intoFolder({t.path("src/big.bin")}, t.path("dst")));
    job->setProgressHook(
        [](const FileProgress &) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    bool done = false;
    // Parented to the window, so it is destroyed together with it.
    auto *jobs = new widgets::RunningJobs(window);
    // Unlike `runFileJobWithProgress`, this returns at once; the job runs on while the test goes
    // on, and `done` is set when its end is delivered.
    startFileJob(std::move(job), window, jobs, [&done](const FileJobResult &) { done = true; });
    QCOMPARE(jobs->count(), 1);
    // Polls until the partial file appears in dst, which shows the copy has actually begun
    // writing.
    QTRY_VERIFY(fot::entries(t.path("dst")).value(0).startsWith(".big.bin.qvpart-"));
    // The check right after this deletion finds dst empty, so deleting the window has already
    // cancelled the job and removed its partial file.
    delete window;
    QCOMPARE(fot::entries(t.path("dst")), QStringList());
    QTest::qWait(50); // the operation's end, still queued, finds its window gone
    QVERIFY(done);
}

void TestFileOpsUi::shellFileOperation_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("flags");
    // Rows with 0 expect no confirmation; any other value is both the answer returned and a sign
    // that exactly one box is expected.
    QTest::addColumn<int>("button"); // what the confirmation gets, 0: none expected
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("left"); // what the tree holds afterwards
    // One name holds a comma and the other a comma followed by a space; the expected lists show
    // each path handled as a single item.
    const QStringList start{"a,1.txt", "b, 2.txt", "dst", "dst/b, 2.txt"};
    QTest::newRow("no such operation") << 0 << 0x10 << 0 << false << start;
    QTest::newRow("operation 5") << 5 << 0x10 << 0 << false << start;
    QTest::newRow("delete both, no confirmation")
        << 3 << 0x10 << 0 << true << QStringList{"dst", "dst/b, 2.txt"};
    QTest::newRow("delete, answered No") << 3 << 0 << int(core::IdNo) << false << start;
    QTest::newRow("delete, answered Yes")
        << 3 << 0 << int(core::IdYes) << true << QStringList{"dst", "dst/b, 2.txt"};
    // Only a,1.txt arrives in dst; the conflicting "b, 2.txt" is skipped through the dialog, and
    // the check below confirms dst keeps "old".
    QTest::newRow("copy never overwrites")
        << 2 << 0 << 0 << true << QStringList{"a,1.txt", "b, 2.txt", "dst", "dst/a,1.txt", "dst/b, 2.txt"};
    QTest::newRow("move") << 1 << 0 << 0 << true
                          << QStringList{"b, 2.txt", "dst", "dst/a,1.txt", "dst/b, 2.txt"};
}

void TestFileOpsUi::shellFileOperation()
{
    QFETCH(int, op);
    QFETCH(int, flags);
    QFETCH(int, button);
    QFETCH(bool, result);
    QFETCH(QStringList, left);
    TempTree t;
    t.file("a,1.txt", 0, "a");
    t.file("b, 2.txt", 0, "b");
    t.file("dst/b, 2.txt", 0, "old");
    QStringList boxes;
    // Records each box as "caption: message" and answers with the row's button, or with OK when
    // the row expects none.
    widgets::setMessageBoxAnswerer([&](const QString &message, const QString &caption, int style) {
        boxes << caption + ": " + message;
        return button ? button : int(core::IdOk);
    });
    // The conflict of "b, 2.txt" in a copy or move is skipped through the dialog.
    whenever(&m_owner, [] {
        if (auto *d = visible<ConflictDialog>("ConflictDialog")) {
            d->findChild<QPushButton *>("cmdSkip")->click();
            return true;
        }
        return false;
    });
    const QStringList sources{t.path("a,1.txt"), t.path("b, 2.txt")};
    const bool done =
        fileops::ShellFileOperation(sources, op == 3 ? QStringList() : QStringList{t.path("dst")}, op, flags,
                                    progressJobRunner(nullptr, nullptr));
    QCOMPARE(done, result);
    QStringList now;
    // Flattens the tree into a sorted list of names, with dst's contents prefixed "dst/", so it
    // can be compared with the row's `left`.
    for (const QString &e : fot::entries(t.root()))
        now << e;
    for (const QString &e : fot::entries(t.path("dst")))
        now << "dst/" + e;
    now.sort();
    QCOMPARE(now, left);
    QCOMPARE(fot::read(t.path("dst/b, 2.txt")), QByteArray("old"));
    // Only delete rows set a button, and both sources are named in the count: "these 2 items".
    if (button) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first(),
                 QStringLiteral("Confirm: Do you want to delete these 2 items for good? They cannot be "
                                "restored."));
    }
    // The watcher stops only after clicking a conflict, and rows without one leave it running, so
    // it is removed here.
    qDeleteAll(m_owner.findChildren<QTimer *>());
}

void TestFileOpsUi::shellDeleteToTrash()
{
    TempTree t;
    const QString file = t.file("x.txt", 0, "x");
    // The trash folder that serves this file must exist, or the entries scanned below could never
    // include it.
    const QString trashDir = Trash().trashDirFor(file);
    QVERIFY(!trashDir.isEmpty());
    // With the undo flag, the delete moves the item into that trash rather than removing it; the
    // item is then found by its original path and restored.
    QVERIFY(fileops::ShellFileOperation({file}, {}, fileops::FoDelete,
                                        fileops::FofAllowUndo | fileops::FofNoConfirmation,
                                        progressJobRunner(nullptr, nullptr)));
    QVERIFY(!fot::exists(file));
    bool found = false;
    for (const TrashEntry &e : Trash::entries(trashDir))
        if (e.originalPath == file) {
            found = true;
            QVERIFY(Trash::restore(e));
        }
    QVERIFY(found);
    QCOMPARE(fot::read(file), QByteArray("x"));
}

void TestFileOpsUi::skippedItemsAreNoSuccess()
{
    // Root passes permission checks, so the locked folder would be searched and nothing would
    // fail.
    if (::geteuid() == 0)
        QSKIP("root examines every entry");
    // A folder that may be read but not searched: its two files are listed, never reached.
    TempTree t;
    t.file("src/ok.txt", 0, "ok");
    t.file("src/locked/a.txt", 0, "a");
    t.file("src/locked/b.txt", 0, "b");
    t.dir("dst");
    // 0644 takes away the search bits; the guard puts back 0755 so the tree can be removed even
    // when a check fails early.
    QVERIFY(TempTree::chmod(t.path("src/locked"), 0644));
    const auto unlock = qScopeGuard([&] { TempTree::chmod(t.path("src/locked"), 0755); });
    QStringList boxes;
    widgets::setMessageBoxAnswerer([&](const QString &message, const QString &, int) {
        boxes << message;
        return int(core::IdOk);
    });
    QStringList questions;
    // Never stops: it skips every question it sees and records its title, one per unreachable
    // file.
    whenever(&m_owner, [&] {
        if (auto *d = visible<ConflictDialog>("ConflictDialog")) {
            questions << d->windowTitle();
            d->findChild<QPushButton *>("cmdSkip")->click();
        }
        return false;
    });
    const auto stopWatching = qScopeGuard([this] { qDeleteAll(m_owner.findChildren<QTimer *>()); });
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src")}, t.path("dst")));
    const FileJobResult r = runFileJobWithProgress(job);
    // Skipped items turn a finished copy into a failure: not ok, state FinishedWithFailures, and a
    // single summary box listing the paths that were not done.
    QVERIFY(!r.ok);
    QCOMPARE(r.state, core::Job::FinishedWithFailures);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith("Copying ended, but 2 items were not done:\n\n"),
             qPrintable(boxes.first()));
    QVERIFY(boxes.first().contains(t.path("src/locked/a.txt")));
    QCOMPARE(questions, (QStringList{"Item Cannot Be Read", "Item Cannot Be Read"}));
    // The readable part still arrives, copied as dst/src/ok.txt.
    QCOMPARE(fot::read(t.path("dst/src/ok.txt")), QByteArray("ok"));

    // The scripts' entry point tells the same.
    boxes.clear();
    // The second run repeats the failure through ShellFileOperation; any question it asks, the
    // still-running watcher skips.
    QVERIFY(!fileops::ShellFileOperation({t.path("src")}, {t.path("dst")}, fileops::FoCopy, 0,
                                         progressJobRunner(nullptr, nullptr)));
    QCOMPARE(boxes.size(), 1);
}

// The tests open real widgets and dialogs, so they need the QApplication that QTEST_MAIN creates
// when QtWidgets is in use.
QTEST_MAIN(TestFileOpsUi)
#include "test_fileopsui.moc"
