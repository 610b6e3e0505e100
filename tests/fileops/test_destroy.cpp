// Destroy on real files: every pass reaches the file (seen through a second hard link),
// and a file that was not overwritten in all ten passes is never deleted.
#include "fileops/engine/destroy.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class TestDestroy : public QObject
{
    Q_OBJECT
private slots:
    void overwritesEveryByteThenDeletes_data();
    void overwritesEveryByteThenDeletes();
    void failedPassLeavesTheFile();
    void lockedFileIsLeftAndTheNextIsDestroyed();
    void itemsThatCannotBeOverwrittenAreLeft_data();
    void itemsThatCannotBeOverwrittenAreLeft();
    void texts();
    void jobCancelledMidFileKeepsItAndSaysThePasses();
    void jobSaysEachFailureInTurn();
};

void TestDestroy::overwritesEveryByteThenDeletes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("small") << qint64(100);
    QTest::newRow("several pieces") << qint64(3 * 1024 * 1024 + 17);
}

void TestDestroy::overwritesEveryByteThenDeletes()
{
    QFETCH(qint64, size);
    TempTree t;
    QVERIFY(fot::write(t.path("f.bin"), fot::pattern(size)));
    // A second name for the same data shows what the passes left on it.
    QVERIFY(::link(QFile::encodeName(t.path("f.bin")).constData(),
                   QFile::encodeName(t.path("seen")).constData()) == 0);
    QString error;
    QVERIFY2(fileops::DestroyFile(t.path("f.bin"), &error), qPrintable(error));
    QVERIFY(!fot::exists(t.path("f.bin")));
    QCOMPARE(fot::read(t.path("seen")), QByteArray(size, '\x0a')); // the tenth pass, over the whole length
}

void TestDestroy::failedPassLeavesTheFile()
{
    // A real write failure in the middle of the first pass: the file size limit stops
    // writes past 1 MiB (in a child process, so the limit stays there).
    TempTree t;
    const QByteArray original = fot::pattern(2 * 1024 * 1024);
    QVERIFY(fot::write(t.path("f.bin"), original));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(fileops::DestroyFile(t.path("f.bin")) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1);
    const QByteArray now = fot::read(t.path("f.bin"));
    QCOMPARE(now.size(), original.size());
    QCOMPARE(now.left(1024 * 1024), QByteArray(1024 * 1024, '\x01'));
    QCOMPARE(now.mid(1024 * 1024), original.mid(1024 * 1024));
}

void TestDestroy::lockedFileIsLeftAndTheNextIsDestroyed()
{
    TempTree t;
    QVERIFY(fot::write(t.path("locked"), "keep"));
    QVERIFY(fot::write(t.path("free"), "gone"));
    const int fd = ::open(QFile::encodeName(t.path("locked")).constData(), O_RDONLY);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0); // another program holds it
    QString error;
    QVERIFY(!fileops::DestroyFile(t.path("locked"), &error));
    QCOMPARE(error, QStringLiteral("the file is in use"));
    QCOMPARE(fot::read(t.path("locked")), QByteArray("keep"));
    QVERIFY(fileops::DestroyFile(t.path("free")));
    QVERIFY(!fot::exists(t.path("free")));
    ::close(fd);
}

void TestDestroy::itemsThatCannotBeOverwrittenAreLeft_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << "readonly";
    QTest::newRow("link to a file") << "link";
    QTest::newRow("named pipe") << "fifo";
}

void TestDestroy::itemsThatCannotBeOverwrittenAreLeft()
{
    QFETCH(QString, kind);
    TempTree t;
    QVERIFY(fot::write(t.path("target"), "data"));
    const QByteArray item = QFile::encodeName(t.path("item"));
    if (kind == "readonly") {
        if (::geteuid() == 0)
            QSKIP("root may write read-only files");
        QVERIFY(fot::write(t.path("item"), "data", 0444));
    } else if (kind == "link") {
        QVERIFY(::symlink("target", item.constData()) == 0);
    } else {
        QVERIFY(::mkfifo(item.constData(), 0600) == 0);
    }
    QString error;
    QVERIFY(!fileops::DestroyFile(t.path("item"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(fot::exists(t.path("item")));
    QCOMPARE(fot::read(t.path("target")), QByteArray("data"));
    if (kind == "readonly")
        QCOMPARE(fot::read(t.path("item")), QByteArray("data"));
}

void TestDestroy::texts()
{
    TempTree t;
    const QString start =
        QStringLiteral("You have selected 3 files to destroy.\nThere is NO WAY to recover destroyed "
                       "files.\nDo you want to proceed?");
    const QStringList three{t.file("a", 1), t.file("b", 1), t.file("c", 1)};
    const QString text = fileops::DestroyConfirmText(three);
    QVERIFY(text.startsWith(start));
    QCOMPARE(text.size() > start.size(), !fileops::DestroyOverwriteWarning(three).isEmpty());
    QVERIFY(
        fileops::DestroyConfirmText({}).startsWith(QStringLiteral("You have selected 0 files to destroy.")));
    QCOMPARE(fileops::DestroyFailedText(QStringLiteral("/x/y")),
             QStringLiteral("Unable to delete file /x/y"));
}

void TestDestroy::jobCancelledMidFileKeepsItAndSaysThePasses()
{
    // Cancelled once the first pass has reached the disk: the file stays, the ones after it
    // are not touched, and the job tells how many passes had overwritten it.
    TempTree t;
    const qint64 size = 8 * 1024 * 1024;
    QVERIFY(fot::write(t.path("big.bin"), fot::pattern(size)));
    QVERIFY(fot::write(t.path("next.bin"), "next"));
    fileops::DestroyJob job({t.path("big.bin"), t.path("next.bin")});
    std::thread worker([&job] { job.run(); });
    // The second pass has begun once more than one pass's bytes were written.
    while (job.counters().bytesDone.load() <= size && job.state() != core::Job::Finished)
        std::this_thread::yield();
    job.cancel();
    worker.join();
    QCOMPARE(job.state(), core::Job::Cancelled);
    QCOMPARE(job.interruptedFile(), t.path("big.bin"));
    QVERIFY2(job.interruptedPasses() >= 1 && job.interruptedPasses() < fileops::DestroyPasses,
             qPrintable(QString::number(job.interruptedPasses())));
    QCOMPARE(QFileInfo(t.path("big.bin")).size(), size);
    QCOMPARE(fot::read(t.path("next.bin")), QByteArray("next"));
    QCOMPARE(job.destroyed(), 0);
    QCOMPARE(fileops::DestroyCancelledText(t.path("big.bin"), 3),
             QStringLiteral("Destroy was cancelled. The file ") + t.path("big.bin") +
                 QStringLiteral(" was kept: 3 of 10 passes had overwritten it."));
}

void TestDestroy::jobSaysEachFailureInTurn()
{
    // A file that cannot be destroyed is a failure said before the next file runs.
    TempTree t;
    QVERIFY(fot::write(t.path("a"), "a"));
    QVERIFY(::mkfifo(QFile::encodeName(t.path("pipe")).constData(), 0600) == 0);
    QVERIFY(fot::write(t.path("c"), "c"));
    fileops::DestroyJob job({t.path("a"), t.path("pipe"), t.path("c")});
    QStringList said;
    bool cExistedWhenSaid = false;
    job.setNoticeListener([&](const QString &text) {
        said << text;
        cExistedWhenSaid = fot::exists(t.path("c"));
        job.acknowledge();
    });
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    QCOMPARE(job.failures(), qint64(1));
    QCOMPARE(said, QStringList{fileops::DestroyFailedText(t.path("pipe"))});
    QVERIFY(cExistedWhenSaid);
    QVERIFY(!fot::exists(t.path("a")) && !fot::exists(t.path("c")));
    QCOMPARE(job.destroyed(), 2);
}

QTEST_APPLESS_MAIN(TestDestroy)
#include "test_destroy.moc"
