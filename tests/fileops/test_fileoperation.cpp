// The file operation engine on real files: copies that keep what they should, conflicts
// that never overwrite unasked, cancel and a full disk that leave nothing half-written,
// moves across volumes that keep the source until the copy is whole.
#include "deeptree.h"
#include "desktop/engine/trash.h"
#include "fileops/engine/fileoperationjob.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace desktop;
using namespace fileops;
using namespace core;

// These declarations let FileOp and FileAnswer::Choice be used as QTest data columns and read back
// with QFETCH.
Q_DECLARE_METATYPE(fileops::FileOp)
Q_DECLARE_METATYPE(fileops::FileAnswer::Choice)

namespace {

// Builds an Asker that answers every question with `choice` and `forAll`, except ConfirmDelete,
// which it always answers Yes so delete and trash jobs go ahead. When `asked` is given, Conflict
// questions are counted into it. The pointer is captured by value, so the counter must outlive the
// job.
FileJob::Asker answering(FileAnswer::Choice choice, int *asked = nullptr, bool forAll = false)
{
    return [=](const FileQuestion &q) {
        if (asked && q.kind == FileQuestion::Conflict)
            ++*asked;
        if (q.kind == FileQuestion::ConfirmDelete)
            return FileAnswer{FileAnswer::Yes, false};
        return FileAnswer{choice, forAll};
    };
}

// A second volume for moves across file systems, when the machine has one we may write.
QString otherVolumeBase(const QString &than)
{
    const QString shm = QStringLiteral("/dev/shm");
    struct stat a, b;
    // Different st_dev values mean different file systems, so a move to /dev/shm cannot be a
    // rename and has to copy. If /dev/shm is missing, on the same device or not writable, the
    // result is empty and callers skip.
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        return {};
    return shm;
}

// What find(1) sees below `root`, one line per item: path, type, size (not for folders,
// whose size depends on the file system) and mode, sorted.
QStringList findListing(const QString &root)
{
    QProcess p;
    // find's -printf fields are: %P the path relative to root, %y a type letter, %s the size and
    // %m the octal mode. -mindepth 1 leaves the root itself out.
    p.start(QStringLiteral("find"), {root, QStringLiteral("-mindepth"), QStringLiteral("1"),
                                     QStringLiteral("-printf"), QStringLiteral("%P %y %s %m\\n")});
    p.waitForFinished(120000);
    QStringList lines;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        QList<QByteArray> f = line.split(' ');
        // Folder sizes are replaced by "-" only on lines that split into exactly four fields and
        // have type "d".
        if (f.size() == 4 && f[1] == "d")
            f[2] = "-";
        lines << QString::fromUtf8(f.join(' '));
    }
    // Sorting makes listings comparable whatever order find walked the tree in.
    lines.sort();
    return lines;
}

// The first set-user-ID (or set-group-ID) program of the system that we may read and do not own.
QString foreignProgram(mode_t bit)
{
    // Searches the usual program folders in this order and returns the first regular file that has
    // `bit` set, belongs to another user id and is readable. The empty result makes the test row
    // skip.
    for (const char *dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
        for (const QString &name : fot::entries(QString::fromLatin1(dir))) {
            const QString path = QString::fromLatin1(dir) + QLatin1Char('/') + name;
            const struct stat st = fot::info(path);
            if (S_ISREG(st.st_mode) && (st.st_mode & bit) && st.st_uid != ::geteuid() &&
                ::access(QFile::encodeName(path).constData(), R_OK) == 0)
                return path;
        }
    }
    return {};
}

} // namespace

class TestFileOperation : public QObject
{
    Q_OBJECT
private slots:
    // Qt's test mode redirects the standard writable locations to test-only folders, so jobs here
    // never touch the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void copyTreeKeepsContentModesAndTimes();
    void conflictAnswers_data();
    void conflictAnswers();
    void answerForAllIsAskedOnce();
    void folderConflictMerges();
    void cancelMidCopyLeavesNoPartialTarget_data();
    void cancelMidCopyLeavesNoPartialTarget();
    void moveWithinVolumeIsRename();
    void moveAcrossVolumesKeepsSourceUntilDone_data();
    void moveAcrossVolumesKeepsSourceUntilDone();
    void folderIntoItselfRefused_data();
    void folderIntoItselfRefused();
    void readOnlyTargetGivesClearMessage();
    void unreadableFolderIsAsked();
    void unreachableEntriesAreAsked_data();
    void unreachableEntriesAreAsked();
    void jobEndTellsTheOutcome_data();
    void jobEndTellsTheOutcome();
    void setIdBitsOnlyForTheSameOwner_data();
    void setIdBitsOnlyForTheSameOwner();
    void rootCopiesAsItselfAndMovesKeepTheOwner();
    void leftoverPartialNeverBlocks();
    void deepTree_data();
    void deepTree();
    void fullDiskStopsAndLosesNothing();
    void oddNamesSurvive_data();
    void oddNamesSurvive();
    void manyItemsToTrashInParallel();
    void renameNeverOverwrites();
    void deletesAreConfirmed_data();
    void deletesAreConfirmed();
    void linksAndNewFolders();
    void keepBothName_data();
    void keepBothName();
    void smallFilesOfAFreshFolder_data();
    void smallFilesOfAFreshFolder();
    void nameTakenWhileCopying_data();
    void nameTakenWhileCopying();
};

void TestFileOperation::copyTreeKeepsContentModesAndTimes()
{
    TempTree t;
    // 9 << 20 is 9,437,184 bytes.
    const QByteArray big = fot::pattern(9 << 20); // more than one copy piece
    t.dir("src/sub/deeper");
    QVERIFY(fot::write(t.path("src/big.bin"), big));
    QVERIFY(fot::write(t.path("src/sub/script.sh"), "#!/bin/sh\n", 0750));
    QVERIFY(fot::write(t.path("src/sub/deeper/empty"), ""));
    // The relative link must be copied as written, so in the copy it resolves inside dst/src
    // (checked further down).
    QVERIFY(::symlink("../big.bin", QFile::encodeName(t.path("src/sub/link")).constData()) == 0);
    // The folder modes and times are checked afterwards. Adding entries to a folder updates its
    // mtime, so the job has to set each folder's time after filling it.
    QVERIFY(TempTree::chmod(t.path("src/sub"), 0710));
    QVERIFY(TempTree::setMTime(t.path("src/big.bin"), 1000000000));
    QVERIFY(TempTree::setMTime(t.path("src/sub/deeper"), 1100000000));
    QVERIFY(TempTree::setMTime(t.path("src/sub"), 1200000000));
    t.dir("dst");

    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src")}, t.path("dst")));
    const FileJobResult r = job.run();
    QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
    QCOMPARE(r.created, QStringList{t.path("dst/src")});

    QCOMPARE(fot::read(t.path("dst/src/big.bin")), big);
    QCOMPARE(fot::read(t.path("dst/src/sub/script.sh")), QByteArray("#!/bin/sh\n"));
    QCOMPARE(fot::info(t.path("dst/src/sub/script.sh")).st_mode & 07777, mode_t(0750));
    QCOMPARE(fot::info(t.path("dst/src/sub")).st_mode & 07777, mode_t(0710));
    QCOMPARE(qint64(fot::info(t.path("dst/src/big.bin")).st_mtim.tv_sec), qint64(1000000000));
    QCOMPARE(qint64(fot::info(t.path("dst/src/sub/deeper")).st_mtim.tv_sec), qint64(1100000000));
    QCOMPARE(qint64(fot::info(t.path("dst/src/sub")).st_mtim.tv_sec), qint64(1200000000));
    QVERIFY(S_ISLNK(fot::info(t.path("dst/src/sub/link")).st_mode));
    QCOMPARE(QFile::symLinkTarget(t.path("dst/src/sub/link")), t.path("dst/src/big.bin"));
    QVERIFY(fot::exists(t.path("dst/src/sub/deeper/empty")));
    // Equal listings show that no temporary or partial names are left beside the copied items.
    QCOMPARE(fot::entries(t.path("dst/src")), fot::entries(t.path("src"))); // no temporary names left

    const FileProgress p = job.progress();
    QCOMPARE(p.bytesDone, p.bytesTotal);
    // 9 MiB plus the 10 bytes of "#!/bin/sh\n". The empty file, the link and the folders add
    // nothing.
    QCOMPARE(p.bytesTotal, qint64(big.size() + 10));
    QCOMPARE(p.itemsDone, p.itemsTotal);
    // The seven items are src, big.bin, sub, script.sh, link, deeper and empty.
    QCOMPARE(p.itemsTotal, qint64(7));
}

void TestFileOperation::conflictAnswers_data()
{
    QTest::addColumn<FileOp>("op");
    QTest::addColumn<bool>("withAsker");
    QTest::addColumn<FileAnswer::Choice>("choice");
    QTest::addColumn<QByteArray>("target");   // content of dst/a.txt afterwards
    QTest::addColumn<QByteArray>("keptBoth"); // content of dst/a (2).txt, or <missing>
    QTest::addColumn<bool>("sourceLeft");
    QTest::addColumn<bool>("ok");

    // fot::read is expected to return this text for a file that does not exist.
    const QByteArray none("<missing>");
    QTest::newRow("copy replace") << FileOp::Copy << true << FileAnswer::Replace << QByteArray("new") << none
                                  << true << true;
    QTest::newRow("copy skip") << FileOp::Copy << true << FileAnswer::Skip << QByteArray("old") << none
                               << true << true;
    QTest::newRow("copy keep both") << FileOp::Copy << true << FileAnswer::KeepBoth << QByteArray("old")
                                    << QByteArray("new") << true << true;
    // Cancel leaves the old file alone and makes the job not ok.
    QTest::newRow("copy cancel") << FileOp::Copy << true << FileAnswer::Cancel << QByteArray("old") << none
                                 << true << false;
    // With no asker, a conflict keeps the existing file and the job still reports ok. The choice
    // column is unused here.
    QTest::newRow("copy without anyone to ask")
        << FileOp::Copy << false << FileAnswer::Cancel << QByteArray("old") << none << true << true;
    // A move that replaces removes the source. A move that skips keeps it.
    QTest::newRow("move replace") << FileOp::Move << true << FileAnswer::Replace << QByteArray("new") << none
                                  << false << true;
    QTest::newRow("move skip") << FileOp::Move << true << FileAnswer::Skip << QByteArray("old") << none
                               << true << true;
    QTest::newRow("move keep both") << FileOp::Move << true << FileAnswer::KeepBoth << QByteArray("old")
                                    << QByteArray("new") << false << true;
    QTest::newRow("move without anyone to ask")
        << FileOp::Move << false << FileAnswer::Cancel << QByteArray("old") << none << true << true;
}

void TestFileOperation::conflictAnswers()
{
    QFETCH(FileOp, op);
    QFETCH(bool, withAsker);
    QFETCH(FileAnswer::Choice, choice);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, keptBoth);
    QFETCH(bool, sourceLeft);
    QFETCH(bool, ok);
    TempTree t;
    t.file("src/a.txt", 0, "new");
    t.file("dst/a.txt", 0, "old");
    FileJob job(op, FileJob::intoFolder({t.path("src/a.txt")}, t.path("dst")));
    int asked = 0;
    if (withAsker)
        job.setAsker(answering(choice, &asked));
    const FileJobResult r = job.run();
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.cancelled, choice == FileAnswer::Cancel && withAsker);
    // Exactly one conflict question is expected, and only when an asker is set.
    QCOMPARE(asked, withAsker ? 1 : 0);
    QCOMPARE(fot::read(t.path("dst/a.txt")), target);
    QCOMPARE(fot::read(t.path("dst/a (2).txt")), keptBoth);
    QCOMPARE(fot::exists(t.path("src/a.txt")), sourceLeft);
    // The entry count proves that no temporary file was left in dst.
    QCOMPARE(fot::entries(t.path("dst")).size(), keptBoth == "<missing>" ? 1 : 2);
}

void TestFileOperation::answerForAllIsAskedOnce()
{
    TempTree t;
    for (const char *n : {"a", "b", "c"}) {
        t.file(QStringLiteral("src/%1").arg(QLatin1String(n)), 0, "new");
        t.file(QStringLiteral("dst/%1").arg(QLatin1String(n)), 0, "old");
    }
    int asked = 0;
    FileJob job(FileOp::Copy,
                FileJob::intoFolder({t.path("src/a"), t.path("src/b"), t.path("src/c")}, t.path("dst")));
    // forAll is true, so the single answer covers all three conflicts.
    job.setAsker(answering(FileAnswer::KeepBoth, &asked, true));
    QVERIFY(job.run().ok);
    QCOMPARE(asked, 1);
    // Each copy is kept beside the old file under the " (2)" name.
    QCOMPARE(fot::entries(t.path("dst")), (QStringList{"a", "a (2)", "b", "b (2)", "c", "c (2)"}));
}

void TestFileOperation::folderConflictMerges()
{
    TempTree t;
    t.file("src/f/new.txt", 0, "added");
    t.file("src/f/same.txt", 0, "new");
    t.file("dst/f/same.txt", 0, "old");
    t.file("dst/f/mine.txt", 0, "kept");
    QStringList questions;
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src/f")}, t.path("dst")));
    // The folder is asked about before the file inside it. Replace on a folder merges: mine.txt,
    // which exists only in the target, survives.
    job.setAsker([&](const FileQuestion &q) {
        questions << q.target;
        // Merge the folders, keep the old file.
        return FileAnswer{q.targetIsDir ? FileAnswer::Replace : FileAnswer::Skip, false};
    });
    QVERIFY(job.run().ok);
    QCOMPARE(questions, (QStringList{t.path("dst/f"), t.path("dst/f/same.txt")}));
    QCOMPARE(fot::read(t.path("dst/f/new.txt")), QByteArray("added"));
    QCOMPARE(fot::read(t.path("dst/f/same.txt")), QByteArray("old"));
    QCOMPARE(fot::read(t.path("dst/f/mine.txt")), QByteArray("kept"));
}

void TestFileOperation::cancelMidCopyLeavesNoPartialTarget_data()
{
    QTest::addColumn<QStringList>("files"); // below src/; the copy is cancelled halfway through the bytes
    QTest::addColumn<bool>("folder");
    QTest::newRow("one large file") << QStringList{"big.bin"} << false;
    QTest::newRow("folder of files") << QStringList{"d/one.bin", "d/two.bin", "d/sub/three.bin"} << true;
}

void TestFileOperation::cancelMidCopyLeavesNoPartialTarget()
{
    QFETCH(QStringList, files);
    QFETCH(bool, folder);
    TempTree t;
    // 20 << 20 is 20 MiB per file, so the cancel is sure to fall in the middle of the data.
    const QByteArray data = fot::pattern(20 << 20);
    for (const QString &f : files)
        t.file("src/" + f, 0, data);
    t.dir("dst");
    // The job is given the top entry below src: the file itself, or folder "d" for the folder row.
    const QString item = t.path("src/" + files.first().section('/', 0, 0));
    FileJob job(FileOp::Copy, FileJob::intoFolder({item}, t.path("dst")));
    // The hook is called during run(). Cancelling once half the bytes are done stops the job from
    // inside its own progress report.
    job.setProgressHook([&job](const FileProgress &p) {
        if (p.bytesDone >= p.bytesTotal / 2)
            job.cancel();
    });
    const FileJobResult r = job.run();
    QVERIFY(r.cancelled);
    QVERIFY(!r.ok);
    // Fewer bytes than the total shows that the cancel took effect before the end.
    QVERIFY(job.progress().bytesDone < job.progress().bytesTotal);
    // After a cancel dst must be empty: no partial file, no half-filled folder.
    QCOMPARE(fot::entries(t.path("dst")), QStringList());
    for (const QString &f : files)
        QCOMPARE(fot::read(t.path("src/" + f)), data);
    // Checks that the data rows agree with their folder flag.
    QCOMPARE(folder, files.size() > 1);
}

void TestFileOperation::moveWithinVolumeIsRename()
{
    TempTree t;
    t.file("src/d/f.txt", 0, "x");
    t.dir("dst");
    // An unchanged inode proves the move was a rename, not a copy followed by a delete.
    const ino_t inode = fot::info(t.path("src/d")).st_ino;
    FileJob job(FileOp::Move, FileJob::intoFolder({t.path("src/d")}, t.path("dst")));
    const FileJobResult r = job.run();
    QVERIFY(r.ok);
    QCOMPARE(fot::info(t.path("dst/d")).st_ino, inode);
    QVERIFY(!fot::exists(t.path("src/d")));
    QCOMPARE(r.created, QStringList{t.path("dst/d")});
}

void TestFileOperation::moveAcrossVolumesKeepsSourceUntilDone_data()
{
    QTest::addColumn<bool>("cancelHalfway");
    QTest::newRow("completes") << false;
    QTest::newRow("cancelled halfway") << true;
}

void TestFileOperation::moveAcrossVolumesKeepsSourceUntilDone()
{
    QFETCH(bool, cancelHalfway);
    TempTree t;
    const QString base = otherVolumeBase(t.root());
    if (base.isEmpty())
        QSKIP("no second writable volume (/dev/shm) on this machine");
    // QTemporaryDir removes the folder on the other volume when the test ends.
    QTemporaryDir other(base + QStringLiteral("/qvtest-XXXXXX"));
    QVERIFY(other.isValid());
    const QByteArray data = fot::pattern(12 << 20);
    const QStringList files{"d/a.bin", "d/b.bin", "d/sub/c.txt"};
    for (const QString &f : files)
        t.file("src/" + f, 0, f.endsWith(".txt") ? QByteArray("small") : data);
    QVERIFY(TempTree::setMTime(t.path("src/d/a.bin"), 1234567890));

    FileJob job(FileOp::Move, FileJob::intoFolder({t.path("src/d")}, other.path()));
    int sourceMissing = 0;
    // On every progress report, counts source files that have already gone missing. Any count
    // above zero means the move deleted sources before the whole copy was done.
    job.setProgressHook([&](const FileProgress &p) {
        for (const QString &f : files)
            if (!fot::exists(t.path("src/" + f)))
                ++sourceMissing;
        if (cancelHalfway && p.bytesDone >= p.bytesTotal / 2)
            job.cancel();
    });
    const FileJobResult r = job.run();
    QCOMPARE(sourceMissing, 0); // nothing left the source while the copy was running
    if (cancelHalfway) {
        QVERIFY(r.cancelled);
        // A cancelled cross-volume move leaves nothing on the target volume.
        QCOMPARE(fot::entries(other.path()), QStringList());
        for (const QString &f : files)
            QVERIFY(fot::exists(t.path("src/" + f)));
        QCOMPARE(fot::read(t.path("src/d/a.bin")), data);
    } else {
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QVERIFY(!fot::exists(t.path("src/d")));
        QCOMPARE(fot::read(other.path() + "/d/a.bin"), data);
        QCOMPARE(fot::read(other.path() + "/d/sub/c.txt"), QByteArray("small"));
        // The modification time survives the copy to the other file system.
        QCOMPARE(qint64(fot::info(other.path() + "/d/a.bin").st_mtim.tv_sec), qint64(1234567890));
    }
}

void TestFileOperation::folderIntoItselfRefused_data()
{
    QTest::addColumn<FileOp>("op");
    // "f" means the target folder is the folder itself. "f/sub" is a folder inside it.
    QTest::addColumn<QString>("into"); // below the tree; the folder is "f"
    QTest::addColumn<QString>("message");
    QTest::newRow("copy into itself") << FileOp::Copy << "f"
                                      << "cannot be copied into itself";
    QTest::newRow("copy into its subfolder") << FileOp::Copy << "f/sub"
                                             << "cannot be copied into itself";
    QTest::newRow("move into itself") << FileOp::Move << "f"
                                      << "cannot be moved into itself";
    QTest::newRow("move into its subfolder") << FileOp::Move << "f/sub"
                                             << "cannot be moved into itself";
}

void TestFileOperation::folderIntoItselfRefused()
{
    QFETCH(FileOp, op);
    QFETCH(QString, into);
    QFETCH(QString, message);
    TempTree t;
    t.file("f/sub/x.txt", 0, "x");
    QStringList questions;
    // The destination lies inside the source, so the job must refuse before copying anything.
    FileJob job(op, FileJob::intoFolder({t.path("f")}, t.path(into)));
    job.setAsker([&](const FileQuestion &q) {
        questions << q.message;
        return FileAnswer{FileAnswer::Skip, false};
    });
    const FileJobResult r = job.run();
    QVERIFY(!r.ok);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().contains(message), qPrintable(r.errors.first()));
    // The refusal goes both to the asker and into errors, with the same text, once.
    QCOMPARE(questions, r.errors); // shown to the user, too
    // The source tree is left exactly as it was.
    QCOMPARE(fot::entries(t.path("f")), QStringList{"sub"});
    QCOMPARE(fot::entries(t.path("f/sub")), QStringList{"x.txt"});
}

void TestFileOperation::readOnlyTargetGivesClearMessage()
{
    // Root ignores permission bits, so the read-only folder would not stop the job.
    if (::geteuid() == 0)
        QSKIP("root may write into read-only folders");
    TempTree t;
    t.file("src/a.txt", 0, "a");
    t.dir("ro");
    // Mode 0555 makes the target folder read-only, including for its owner.
    QVERIFY(TempTree::chmod(t.path("ro"), 0555));
    for (FileOp op : {FileOp::Copy, FileOp::Move}) {
        FileJob job(op, FileJob::intoFolder({t.path("src/a.txt")}, t.path("ro")));
        const FileJobResult r = job.run();
        QVERIFY(!r.ok);
        // A read-only target fails the whole job through fatalError, and the message names the
        // folder.
        QVERIFY2(r.fatalError.contains("is read-only"), qPrintable(r.fatalError));
        QVERIFY(r.fatalError.contains(t.path("ro")));
    }
    QCOMPARE(fot::read(t.path("src/a.txt")), QByteArray("a"));
    QCOMPARE(fot::entries(t.path("ro")), QStringList());
    // Write permission is restored so the temporary tree can be removed.
    TempTree::chmod(t.path("ro"), 0755);
}

void TestFileOperation::unreadableFolderIsAsked()
{
    if (::geteuid() == 0)
        QSKIP("root reads every folder");
    TempTree t;
    t.file("src/ok.txt", 0, "ok");
    t.file("src/locked/secret.txt", 0, "s");
    // Mode 0 makes the folder impossible to list.
    QVERIFY(TempTree::chmod(t.path("src/locked"), 0));
    t.dir("dst");
    QList<FileQuestion::Kind> kinds;
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src")}, t.path("dst")));
    job.setAsker([&](const FileQuestion &q) {
        kinds << q.kind;
        return FileAnswer{FileAnswer::Skip, false};
    });
    const FileJobResult r = job.run();
    // Access is restored right after run, before the checks, so a failing QCOMPARE that returns
    // early cannot leave an undeletable folder behind.
    TempTree::chmod(t.path("src/locked"), 0755);
    // Only the folder is asked about, not the entries inside it that could not be seen.
    QCOMPARE(kinds, QList<FileQuestion::Kind>{FileQuestion::UnreadableFolder});
    QVERIFY(!r.ok);
    QVERIFY(r.errors.first().contains("cannot be read"));
    QCOMPARE(fot::read(t.path("dst/src/ok.txt")), QByteArray("ok"));
    // A skipped unreadable folder is not created at the target.
    QVERIFY(!fot::exists(t.path("dst/src/locked")));
}

void TestFileOperation::unreachableEntriesAreAsked_data()
{
    QTest::addColumn<bool>("move");  // across volumes, else a copy
    QTest::addColumn<bool>("retry"); // the first question is answered Retry after the folder is opened
    QTest::newRow("copy, skipped") << false << false;
    QTest::newRow("copy, retried") << false << true;
    QTest::newRow("move across volumes, skipped") << true << false;
}

void TestFileOperation::unreachableEntriesAreAsked()
{
    QFETCH(bool, move);
    QFETCH(bool, retry);
    if (::geteuid() == 0)
        QSKIP("root examines every entry");
    TempTree t;
    const QString base = move ? otherVolumeBase(t.root()) : QString();
    if (move && base.isEmpty())
        QSKIP("no second writable volume (/dev/shm) on this machine");
    std::optional<QTemporaryDir> other;
    if (move)
        other.emplace(base + QStringLiteral("/qvtest-XXXXXX"));
    const QString into = move ? other->path() : t.dir("dst");
    t.file("src/d/ok.txt", 0, "ok");
    t.file("src/d/locked/a.txt", 0, "a");
    t.file("src/d/locked/b.txt", 0, "b");
    // Read but not searched: its names can be listed, its entries not examined.
    QVERIFY(TempTree::chmod(t.path("src/d/locked"), 0644));
    // The guard restores access on every return, including the early returns of failing checks.
    const auto unlock = qScopeGuard([&] { TempTree::chmod(t.path("src/d/locked"), 0755); });
    QStringList asked;
    FileJob job(move ? FileOp::Move : FileOp::Copy, FileJob::intoFolder({t.path("src/d")}, into));
    job.setAsker([&](const FileQuestion &q) {
        asked << q.source;
        // On Retry the folder is made searchable first, so the job's second attempt succeeds.
        if (retry) {
            TempTree::chmod(t.path("src/d/locked"), 0755);
            return FileAnswer{FileAnswer::Retry, false};
        }
        // QCOMPARE returns from the function it is in. Wrapping it in a void lambda lets this
        // asker still return a FileAnswer.
        [&] { QCOMPARE(q.kind, FileQuestion::UnreadableFolder); }();
        return FileAnswer{FileAnswer::Skip, false};
    });
    const FileJobResult r = job.run();
    if (retry) {
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QCOMPARE(job.state(), core::Job::Finished);
        // A single Retry answer cleared the fault, so the second entry is never asked about.
        QCOMPARE(asked.size(), 1);
        // The copy has the mode the folder had when it was listed.
        QCOMPARE(fot::info(into + "/d/locked").st_mode & 07777, mode_t(0644));
        // Search permission is added to the copied folder so its files can be read.
        QVERIFY(TempTree::chmod(into + "/d/locked", 0755));
        QCOMPARE(fot::read(into + "/d/locked/a.txt"), QByteArray("a"));
        QCOMPARE(fot::read(into + "/d/locked/b.txt"), QByteArray("b"));
        return;
    }
    // The sort makes the check independent of the order in which the entries were met.
    asked.sort();
    QCOMPARE(asked, (QStringList{t.path("src/d/locked/a.txt"), t.path("src/d/locked/b.txt")}));
    QVERIFY(!r.ok);
    QCOMPARE(r.state, core::Job::FinishedWithFailures);
    QCOMPARE(job.state(), core::Job::FinishedWithFailures);
    // Each of the two unexamined entries counts as one failure.
    QCOMPARE(job.failures(), qint64(2));
    QCOMPARE(r.errors.size(), 2);
    QVERIFY2(r.errors.first().contains("cannot be read"), qPrintable(r.errors.first()));
    QVERIFY(r.created.isEmpty()); // the partial copy is no result to show as done
    // The folder that was only partly copied is reported as incomplete.
    QCOMPARE(r.incomplete, QStringList{into + "/d"});
    QCOMPARE(fot::read(into + "/d/ok.txt"), QByteArray("ok"));
    TempTree::chmod(t.path("src/d/locked"), 0755);
    // A move keeps at the source everything it did not copy, and the folders that hold it.
    QCOMPARE(fot::entries(t.path("src/d")), move ? QStringList{"locked"} : (QStringList{"locked", "ok.txt"}));
    QCOMPARE(fot::read(t.path("src/d/locked/a.txt")), QByteArray("a"));
    QCOMPARE(fot::read(t.path("src/d/locked/b.txt")), QByteArray("b"));
}

void TestFileOperation::jobEndTellsTheOutcome_data()
{
    QTest::addColumn<QString>("how");
    // The state is stored as an int and compared after casting job.state() and r.state.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("failures");
    QTest::newRow("everything done") << "done" << int(core::Job::Finished) << 0;
    QTest::newRow("an error skipped") << "skip" << int(core::Job::FinishedWithFailures) << 1;
    QTest::newRow("cancelled") << "cancel" << int(core::Job::Cancelled) << 0;
    // Refusing the delete confirmation ends as Cancelled, not as a failure.
    QTest::newRow("delete not confirmed") << "no" << int(core::Job::Cancelled) << 0;
    QTest::newRow("read-only target") << "fatal" << int(core::Job::Failed) << 0;
}

void TestFileOperation::jobEndTellsTheOutcome()
{
    QFETCH(QString, how);
    QFETCH(int, state);
    QFETCH(int, failures);
    // The "skip" and "fatal" rows depend on permissions that root ignores.
    if (::geteuid() == 0 && (how == "skip" || how == "fatal"))
        QSKIP("root may read and write every folder");
    TempTree t;
    t.file("src/a.txt", 0, "a");
    t.file("src/b.txt", 0, "b");
    t.dir("dst");
    // b.txt loses all access, so reading it fails, the Skip answer counts one failure, and a.txt
    // is still copied.
    if (how == "skip") // the second file cannot be read
        QVERIFY(TempTree::chmod(t.path("src/b.txt"), 0));
    if (how == "fatal")
        QVERIFY(TempTree::chmod(t.path("dst"), 0555));
    const FileOp op = how == "no" ? FileOp::Delete : FileOp::Copy;
    FileJob job(op, op == FileOp::Delete
                        ? FileJob::itemsOf({t.path("src/a.txt")})
                        : FileJob::intoFolder({t.path("src/a.txt"), t.path("src/b.txt")}, t.path("dst")));
    job.setAsker([&](const FileQuestion &q) {
        if (q.kind == FileQuestion::ConfirmDelete)
            return FileAnswer{FileAnswer::No, false};
        return FileAnswer{how == "cancel" ? FileAnswer::Cancel : FileAnswer::Skip, false};
    });
    // dst/b.txt is created only now, so the conflict arises on the second file, after a.txt was
    // copied.
    if (how == "cancel") // the second file meets a conflict, answered Cancel
        t.file("dst/b.txt", 0, "old");
    const FileJobResult r = job.run();
    // Permissions are restored before the checks so the tree can be removed.
    TempTree::chmod(t.path("src/b.txt"), 0644);
    TempTree::chmod(t.path("dst"), 0755);
    QCOMPARE(int(job.state()), state);
    QCOMPARE(int(r.state), state);
    QCOMPARE(job.failures(), qint64(failures));
    // Only Finished counts as ok. FinishedWithFailures does not.
    QCOMPARE(r.ok, state == core::Job::Finished);
    QCOMPARE(job.succeeded(), r.ok);
    QCOMPARE(r.cancelled, state == core::Job::Cancelled);
}

void TestFileOperation::setIdBitsOnlyForTheSameOwner_data()
{
    QTest::addColumn<QString>("source"); // "own" makes one of ours
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("kept");
    QTest::newRow("our own set-user-ID program") << "own" << int(S_ISUID) << true;
    // foreignProgram runs while the rows are built. An empty source makes the test skip that row.
    QTest::newRow("another owner's set-user-ID program") << foreignProgram(S_ISUID) << int(S_ISUID) << false;
    QTest::newRow("set-group-ID of another group") << foreignProgram(S_ISGID) << int(S_ISGID) << false;
}

void TestFileOperation::setIdBitsOnlyForTheSameOwner()
{
    QFETCH(QString, source);
    QFETCH(int, bit);
    QFETCH(bool, kept);
    if (::geteuid() == 0)
        QSKIP("as root see rootCopiesAsItselfAndMovesKeepTheOwner");
    if (source.isEmpty())
        QSKIP("no such program on this machine");
    TempTree t;
    if (source == "own") {
        // t.file returns the path of the file it made.
        source = t.file("own/tool", 0, "#!/bin/sh\n");
        // Mode 04755 is our own program with the set-user-ID bit set.
        QVERIFY(TempTree::chmod(source, 04755));
    }
    const mode_t mode = fot::info(source).st_mode & 07777;
    QVERIFY(mode & mode_t(bit));
    t.dir("dst");
    FileJob job(FileOp::Copy, FileJob::intoFolder({source}, t.path("dst")));
    QVERIFY(job.run().ok);
    const QString copy = t.path("dst/") + QFileInfo(source).fileName();
    const struct stat st = fot::info(copy);
    QCOMPARE(st.st_uid, ::geteuid()); // a copy belongs to whoever copies
    // The set-ID bits survive only when the copy has the same owner as the source. Otherwise both
    // are cleared and the rest of the mode is kept.
    QCOMPARE(st.st_mode & 07777, kept ? mode : mode & ~mode_t(S_ISUID | S_ISGID));
    QCOMPARE(st.st_size, fot::info(source).st_size);
    // Only our own program is moved: a foreign system program must not be taken from its place.
    if (source.startsWith(t.root())) {
        // A move across volumes keeps the owner, and with it the bits.
        const QString base = otherVolumeBase(t.root());
        if (base.isEmpty())
            return;
        QTemporaryDir other(base + QStringLiteral("/qvtest-XXXXXX"));
        FileJob move(FileOp::Move, FileJob::intoFolder({source}, other.path()));
        QVERIFY(move.run().ok);
        QCOMPARE(fot::info(other.path() + "/tool").st_mode & 07777, mode);
    }
}

void TestFileOperation::rootCopiesAsItselfAndMovesKeepTheOwner()
{
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another owner");
    TempTree t;
    const QString base = otherVolumeBase(t.root());
    const QString tool = t.file("user/tool", 0, "#!/bin/sh\n");
    // 65534 is used here only as an owner and group that are not root's.
    const uid_t user = 65534;
    const gid_t group = 65534;
    QVERIFY(::chown(QFile::encodeName(tool).constData(), user, group) == 0);
    // Mode 06755 sets both set-user-ID and set-group-ID.
    QVERIFY(TempTree::chmod(tool, 06755));
    t.dir("dst");
    // Copied by root: owned by root, so a user's program never becomes a set-user-ID root one.
    FileJob copy(FileOp::Copy, FileJob::intoFolder({tool}, t.path("dst")));
    QVERIFY(copy.run().ok);
    struct stat st = fot::info(t.path("dst/tool"));
    QCOMPARE(st.st_uid, uid_t(0));
    // The copy belongs to root, and both set-ID bits were removed.
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    if (base.isEmpty())
        QSKIP("no second writable volume (/dev/shm) on this machine");
    // Moved across volumes: the owner, the group and the bits stay as they were.
    QTemporaryDir other(base + QStringLiteral("/qvtest-XXXXXX"));
    t.dir("user/folder");
    // The folder is given away too, so the move's keeping of folder owners can be checked.
    QVERIFY(::chown(QFile::encodeName(t.path("user/folder")).constData(), user, group) == 0);
    FileJob move(FileOp::Move, FileJob::intoFolder({t.path("user")}, other.path()));
    QVERIFY(move.run().ok);
    st = fot::info(other.path() + "/user/tool");
    QCOMPARE(st.st_uid, user);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_mode & 07777, mode_t(06755));
    QCOMPARE(fot::info(other.path() + "/user/folder").st_uid, user);
}

void TestFileOperation::leftoverPartialNeverBlocks()
{
    TempTree t;
    t.dir("src");
    t.dir("dst");
    // The source is a named pipe. It must be recreated as a pipe, not opened and read.
    QVERIFY(::mkfifo(QFile::encodeName(t.path("src/p")).constData(), 0640) == 0);
    // What a copy of the pipe that was killed once left behind.
    QVERIFY(::mkfifo(QFile::encodeName(t.path("dst/.p.qvpart-fifo")).constData(), 0600) == 0);
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src/p")}, t.path("dst")));
    const FileJobResult r = job.run();
    QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
    const struct stat st = fot::info(t.path("dst/p"));
    QVERIFY(S_ISFIFO(st.st_mode));
    // The pipe's mode 0640 carries over to the copy.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(fot::entries(t.path("dst")), (QStringList{".p.qvpart-fifo", "p"}));
}

void TestFileOperation::deepTree_data()
{
    QTest::addColumn<FileOp>("op");
    QTest::addColumn<bool>("otherVolume");
    QTest::newRow("copy") << FileOp::Copy << false;
    QTest::newRow("move across volumes") << FileOp::Move << true;
    QTest::newRow("delete") << FileOp::Delete << false;
    QTest::newRow("trash") << FileOp::Trash << false;
}

void TestFileOperation::deepTree()
{
    QFETCH(FileOp, op);
    QFETCH(bool, otherVolume);
    TempTree t;
    QString into = t.dir("dst");
    std::optional<QTemporaryDir> other;
    if (otherVolume) {
        if (otherVolumeBase(t.root()).isEmpty())
            QSKIP("no second writable volume (/dev/shm) on this machine");
        other.emplace(otherVolumeBase(t.root()) + QStringLiteral("/qvtest-XXXXXX"));
        into = other->path();
    }
    // On every exit, including failed checks, the deep copy is removed with removeTreeAt.
    const auto cleanUp = qScopeGuard([&] { removeTreeAt(QFile::encodeName(into + "/deep")); });
    // 300 levels: paths of about 6,600 bytes, far beyond what one system call takes.
    DeepTree tree(QFile::encodeName(t.root()), 300);
    const QString deep = QString::fromLocal8Bit(tree.root);
    const QStringList before = findListing(deep);
    // The line count confirms that DeepTree built the tree the later listings are compared
    // against.
    QCOMPARE(before.size(), 300 * 2 + 30 * 2);
    qsizetype longest = 0;
    for (const QString &line : before)
        longest = std::max(longest, line.size());
    // Lines longer than 6000 characters prove that the listing reaches paths beyond one system
    // call's limit.
    QVERIFY(longest > 6000);

    int questions = 0;
    const QList<FileJobItem> items = op == FileOp::Copy || op == FileOp::Move
                                         ? FileJob::intoFolder({deep}, into)
                                         : FileJob::itemsOf({deep});
    FileJob job(op, items);
    // The trash is kept inside the temporary tree, so the trash row never touches a real one.
    job.setHomeTrash(t.path("Trash"));
    job.setAsker([&](const FileQuestion &q) {
        if (q.kind == FileQuestion::ConfirmDelete)
            return FileAnswer{FileAnswer::Yes, false};
        ++questions;
        return FileAnswer{FileAnswer::Skip, false};
    });
    const FileJobResult r = job.run();
    QVERIFY2(r.ok, qPrintable(r.errors.value(0).left(300)));
    // Deep paths must go through without a single error question.
    QCOMPARE(questions, 0);
    QCOMPARE(job.state(), core::Job::Finished);
    switch (op) {
    case FileOp::Copy:
        QCOMPARE(findListing(into + "/deep"), before);
        QCOMPARE(findListing(deep), before);
        QCOMPARE(r.created, QStringList{into + "/deep"});
        break;
    case FileOp::Move:
        QCOMPARE(findListing(into + "/deep"), before);
        QVERIFY(!fot::exists(deep));
        break;
    case FileOp::Delete:
        QVERIFY(!fot::exists(deep));
        break;
    default: {
        QVERIFY(!fot::exists(deep));
        const QList<TrashEntry> inTrash = Trash::entries(t.path("Trash"));
        QCOMPARE(inTrash.size(), 1);
        // The trashed folder has the same listing as the original had.
        QCOMPARE(findListing(inTrash.first().filesPath()), before);
        break;
    }
    }
}

void TestFileOperation::fullDiskStopsAndLosesNothing()
{
    // A real, tiny file system: a tmpfs mounted in a private namespace of our own.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed");
    TempTree t;
    // 3 << 20 is 3 MiB, three times the 1 MiB file system, so the copy must run out of space.
    const QByteArray big = fot::pattern(3 << 20);
    t.file("src/d/a-small.txt", 0, "small");
    t.file("src/d/b-big.bin", 0, big);
    t.file("src/d/c-small.txt", 0, "small");
    t.dir("full");
    QProcess p;
    // unshare -r -m enters new user and mount namespaces as a mapped root. The script mounts a 1
    // MiB tmpfs on "full", or exits with 77 if the mount fails. It then execs the FULLCOPY_HELPER
    // program with the source folder and "full".
    p.start(unshare,
            {"-rm", "sh", "-c", "mount -t tmpfs -o size=1m none \"$1\" || exit 77; exec \"$2\" \"$3\" \"$1\"",
             "sh", t.path("full"), QStringLiteral(FULLCOPY_HELPER), t.path("src/d")});
    QVERIFY(p.waitForFinished(60000));
    // A refused mount, an abnormal end or "Operation not permitted" means this machine cannot run
    // the test, so it skips instead of failing.
    if (p.exitCode() == 77 || p.exitStatus() != QProcess::NormalExit ||
        p.readAllStandardError().contains("Operation not permitted"))
        QSKIP("this machine does not let the test user mount a small file system");
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The helper reports key=value lines. "ok=0" is a failed job, and the fatal text names the
    // lack of space.
    QVERIFY2(out.contains("ok=0\n"), qPrintable(out));
    QVERIFY2(out.contains("fatal=There is not enough free space to copy"), qPrintable(out));
    QVERIFY2(!out.contains("entry="), qPrintable(out)); // no partial folder, no temporary file
    // The source file and folder stay whole after the failed copy.
    QCOMPARE(fot::read(t.path("src/d/b-big.bin")), big);
    QCOMPARE(fot::entries(t.path("src/d")), (QStringList{"a-small.txt", "b-big.bin", "c-small.txt"}));
}

void TestFileOperation::oddNamesSurvive_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("newline") << QStringLiteral("line\nbreak.txt");
    // decodePath turns these raw bytes into a QString, so the name runs through every step as
    // bytes.
    QTest::newRow("not UTF-8") << decodePath(QByteArray("caf\xe9 \xff\xfe.bin"));
    QTest::newRow("hash") << QStringLiteral("#1 draft#.txt");
    QTest::newRow("percent") << QStringLiteral("100% and %2F.txt");
    QTest::newRow("spaces") << QStringLiteral("  two  spaces ");
    QTest::newRow("leading dash") << QStringLiteral("-rf --help");
    QTest::newRow("unicode") << QStringLiteral("Ünïcödé ✓ 名前");
}

void TestFileOperation::oddNamesSurvive()
{
    QFETCH(QString, name);
    TempTree t;
    t.dir("a");
    t.dir("b");
    t.dir("c");
    // Putting the encoded name into the content makes each file recognisable after copy, move and
    // restore.
    const QByteArray content = "content of " + encodePath(name);
    QVERIFY(fot::write(t.path("a/") + name, content));

    FileJob copy(FileOp::Copy, FileJob::intoFolder({t.path("a/") + name}, t.path("b")));
    QVERIFY(copy.run().ok);
    QCOMPARE(fot::read(t.path("b/") + name), content);

    FileJob move(FileOp::Move, FileJob::intoFolder({t.path("b/") + name}, t.path("c")));
    QVERIFY(move.run().ok);
    QCOMPARE(fot::read(t.path("c/") + name), content);
    QVERIFY(!fot::exists(t.path("b/") + name));

    FileJob trash(FileOp::Trash, FileJob::itemsOf({t.path("c/") + name}));
    // With no asker, the confirmation is switched off; otherwise the trash would not go ahead.
    trash.setConfirm(false);
    trash.setHomeTrash(t.path("Trash"));
    QVERIFY(trash.run().ok);
    QVERIFY(!fot::exists(t.path("c/") + name));
    const QList<TrashEntry> inTrash = Trash::entries(t.path("Trash"));
    QCOMPARE(inTrash.size(), 1);
    QCOMPARE(inTrash.first().originalPath, t.path("c/") + name);
    QVERIFY(Trash::restore(inTrash.first()));
    QCOMPARE(fot::read(t.path("c/") + name), content);
    // After the restore, no info record is left behind in the trash.
    QCOMPARE(fot::entries(t.path("Trash/info")), QStringList());
    // QTemporaryDir cannot remove names that are not UTF-8.
    ::unlink(encodePath(t.path("a/") + name).constData());
    ::unlink(encodePath(t.path("c/") + name).constData());
}

void TestFileOperation::manyItemsToTrashInParallel()
{
    // Enough items for two threads, with every name taken twice (two folders), so the two
    // threads race for the same names in the trash.
    TempTree t;
    QStringList items;
    // 200 numbers in two folders make 400 items, and every file name occurs twice.
    for (int i = 0; i < 200; ++i)
        for (const char *folder : {"a", "b"}) {
            const QString p = t.path(QStringLiteral("%1/item %2.txt").arg(QLatin1String(folder)).arg(i));
            // Each file holds its own full path as UTF-8, so every trash record can be matched to
            // its file.
            t.file(QStringLiteral("%1/item %2.txt").arg(QLatin1String(folder)).arg(i), 0, p.toUtf8());
            items << p;
        }
    FileJob job(FileOp::Trash, FileJob::itemsOf(items));
    job.setConfirm(false);
    job.setHomeTrash(t.path("Trash"));
    const FileJobResult r = job.run();
    QVERIFY(r.ok);
    QCOMPARE(job.progress().itemsDone, qint64(items.size()));
    const QList<TrashEntry> inTrash = Trash::entries(t.path("Trash"));
    QCOMPARE(inTrash.size(), items.size());
    QSet<QString> originals;
    for (const TrashEntry &e : inTrash) {
        // Each record names the file that holds it: its content is its original path.
        QCOMPARE(fot::read(e.filesPath()), e.originalPath.toUtf8());
        originals.insert(e.originalPath);
    }
    // 400 distinct original paths means no record was lost or overwritten when the threads raced
    // for a name.
    QCOMPARE(originals.size(), items.size());
    QCOMPARE(fot::entries(t.path("a")), QStringList());
}

void TestFileOperation::renameNeverOverwrites()
{
    TempTree t;
    t.file("a.txt", 0, "a");
    t.file("b.txt", 0, "b");
    // Each pair is {from, to}. Renaming onto an existing name must fail and leave both files
    // alone.
    FileJob clash(FileOp::Rename, {{t.path("a.txt"), t.path("b.txt")}});
    FileJobResult r = clash.run();
    QVERIFY(!r.ok);
    QVERIFY2(r.errors.first().contains("already exists"), qPrintable(r.errors.first()));
    QCOMPARE(fot::read(t.path("a.txt")), QByteArray("a"));
    QCOMPARE(fot::read(t.path("b.txt")), QByteArray("b"));

    // ".." as the new name must be refused.
    FileJob bad(FileOp::Rename, {{t.path("a.txt"), t.path("..")}});
    QVERIFY(!bad.run().ok);

    FileJob fine(FileOp::Rename, {{t.path("a.txt"), t.path("c.txt")}});
    QVERIFY(fine.run().ok);
    QCOMPARE(fot::read(t.path("c.txt")), QByteArray("a"));
}

void TestFileOperation::deletesAreConfirmed_data()
{
    QTest::addColumn<FileOp>("op");
    QTest::addColumn<int>("asker"); // 0 none, 1 answers No, 2 answers Yes
    QTest::addColumn<bool>("gone");
    // With nobody to ask, a delete does not go ahead.
    QTest::newRow("delete, nobody to ask") << FileOp::Delete << 0 << false;
    QTest::newRow("delete, No") << FileOp::Delete << 1 << false;
    QTest::newRow("delete, Yes") << FileOp::Delete << 2 << true;
    QTest::newRow("trash, No") << FileOp::Trash << 1 << false;
    QTest::newRow("trash, Yes") << FileOp::Trash << 2 << true;
}

void TestFileOperation::deletesAreConfirmed()
{
    QFETCH(FileOp, op);
    QFETCH(int, asker);
    QFETCH(bool, gone);
    TempTree t;
    t.file("d/sub/x.txt", 0, "x");
    t.file("y.txt", 0, "y");
    FileJob job(op, FileJob::itemsOf({t.path("d"), t.path("y.txt")}));
    job.setHomeTrash(t.path("Trash"));
    QString asked;
    if (asker)
        job.setAsker([&](const FileQuestion &q) {
            asked = q.message;
            return FileAnswer{asker == 2 ? FileAnswer::Yes : FileAnswer::No, false};
        });
    const FileJobResult r = job.run();
    QCOMPARE(r.ok, gone);
    QCOMPARE(fot::exists(t.path("d")), !gone);
    QCOMPARE(fot::exists(t.path("y.txt")), !gone);
    if (asker)
        QVERIFY2(asked.contains("these 2 items"), qPrintable(asked));
    // Trash records appear only when the trash went ahead, one for each of the two items.
    QCOMPARE(Trash::entries(t.path("Trash")).size(), op == FileOp::Trash && gone ? 2 : 0);
}

void TestFileOperation::linksAndNewFolders()
{
    TempTree t;
    t.file("target.txt", 0, "t");
    // Both pairs ask for the same link name, so the second gets " (2)" before the extension.
    FileJob links(FileOp::Link, {{t.path("target.txt"), t.path("Link to target.txt")},
                                 {t.path("target.txt"), t.path("Link to target.txt")}});
    FileJobResult r = links.run();
    QVERIFY(r.ok);
    QCOMPARE(r.created, (QStringList{t.path("Link to target.txt"), t.path("Link to target (2).txt")}));
    // The link resolves to the target's content.
    QCOMPARE(fot::read(t.path("Link to target (2).txt")), QByteArray("t"));

    FileJob folder(FileOp::NewFolder, {{QString(), t.path("New Folder")}});
    QVERIFY(folder.run().ok);
    QVERIFY(S_ISDIR(fot::info(t.path("New Folder")).st_mode));
    // A new folder never takes another name: a second one with the same name fails.
    FileJob again(FileOp::NewFolder, {{QString(), t.path("New Folder")}});
    r = again.run();
    QVERIFY(!r.ok);
    QVERIFY(r.errors.first().contains("already exists"));
}

void TestFileOperation::keepBothName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<QString>("expected");
    // The number goes before the last extension ("a.txt" becomes "a (2).txt") and takes the first
    // free value.
    QTest::newRow("file") << QStringList{"a.txt"} << "a.txt" << false << "a (2).txt";
    QTest::newRow("next free number") << QStringList{"a.txt", "a (2).txt"} << "a.txt" << false << "a (3).txt";
    // An existing " (2)" is counted up instead of getting a second suffix.
    QTest::newRow("numbered name goes on") << QStringList{"a (2).txt"} << "a (2).txt" << false << "a (3).txt";
    // A leading dot is not an extension, so the number is appended at the end.
    QTest::newRow("dot file") << QStringList{".bashrc"} << ".bashrc" << false << ".bashrc (2)";
    // Folder names are never split at a dot.
    QTest::newRow("folder with a dot") << QStringList{"x.d"} << "x.d" << true << "x.d (2)";
    // "%1" in a name must survive as it is and not be treated as a format placeholder.
    QTest::newRow("percent in name") << QStringList{"%1.txt"} << "%1.txt" << false << "%1 (2).txt";
}

void TestFileOperation::keepBothName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(bool, isDir);
    QFETCH(QString, expected);
    TempTree t;
    for (const QString &e : existing)
        t.file(e, 1);
    QCOMPARE(FileJob::keepBothName(t.root(), name, isDir), expected);
}

// This macro defines main(). The slots defined further down are declared in the class, so they
// still run.
QTEST_APPLESS_MAIN(TestFileOperation)
// A folder the copy makes has its small files copied by two threads, made unnamed or (as
// where the file system cannot) under partial names. Whatever fails there is copied again
// one by one and asked about in the folder's listing order; a cancel takes everything back.
void TestFileOperation::smallFilesOfAFreshFolder_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QString>("end"); // "done", "unreadable" (three files cannot be read), "cancel"
    // Two copy modes times three endings make six rows.
    for (bool unnamed : {true, false}) {
        const char *how = unnamed ? "unnamed" : "partial names";
        for (const char *end : {"done", "unreadable", "cancel"})
            QTest::addRow("%s, %s", how, end) << unnamed << QString::fromLatin1(end);
    }
}

void TestFileOperation::smallFilesOfAFreshFolder()
{
    QFETCH(bool, unnamed);
    QFETCH(QString, end);
    if (end == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file");
    TempTree t;
    t.dir("dst");
    t.dir("src/d");
    QStringList names;
    QSet<QString> locked;
    qint64 bytes = 0;
    for (int i = 0; i < 160; ++i) {
        const QString name = QStringLiteral("f%1.dat").arg(i);
        // Empty, odd sizes, and the largest a small file may be.
        const qint64 size = i == 0 ? 0 : i == 1 ? (1 << 20) - 1 : qint64(i) * 997;
        // The modes cycle 0600, 0755, 0640 by i % 3, and the checks below compare each copy's mode
        // with its source.
        const int mode = i % 3 == 0 ? 0600 : i % 3 == 1 ? 0755 : 0640;
        QVERIFY(fot::write(t.path("src/d/" + name), fot::pattern(size), mode));
        // Each file gets its own modification time, one second apart.
        QVERIFY(TempTree::setMTime(t.path("src/d/" + name), 1000000000 + i));
        names << name;
        bytes += size;
        // Locks i = 5, 21, 37, ..., 149, which makes ten unreadable files.
        if (end == QLatin1String("unreadable") && i % 16 == 5) {
            QVERIFY(TempTree::chmod(t.path("src/d/" + name), 0));
            locked << t.path("src/d/" + name);
        }
    }
    const auto unlock = qScopeGuard([&] {
        for (const QString &p : std::as_const(locked))
            TempTree::chmod(p, 0644);
    });
    // The order the one-by-one pass goes in: the folder's own.
    QStringList listed;
    // readdir gives the order in which the one-by-one pass meets the files, and so the order its
    // questions must come in.
    if (DIR *d = ::opendir(QFile::encodeName(t.path("src/d")).constData())) {
        while (dirent *e = ::readdir(d))
            if (locked.contains(t.path("src/d/") + QString::fromUtf8(e->d_name)))
                listed << t.path("src/d/") + QString::fromUtf8(e->d_name);
        ::closedir(d);
    }

    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src/d")}, t.path("dst")));
    job.setUnnamedFiles(unnamed);
    QStringList asked;
    job.setAsker([&](const FileQuestion &q) {
        asked << q.source;
        // QCOMPARE sits inside a void lambda because it returns from the function it is in, and
        // this asker must return a FileAnswer.
        [&] { QCOMPARE(q.kind, FileQuestion::Error); }();
        return FileAnswer{FileAnswer::Skip, false};
    });
    // Cancelled as this thread copies its first file, while the other copies on.
    if (end == QLatin1String("cancel"))
        job.setProgressHook([&job](const FileProgress &p) {
            // The cancel comes with the first progress report that counts bytes.
            if (p.bytesDone > 0)
                job.cancel();
        });
    const FileJobResult r = job.run();

    if (end == QLatin1String("cancel")) {
        QVERIFY(r.cancelled);
        // Nothing is left, partial or whole; unless the other thread, running alone for
        // long on a loaded machine, finished the whole folder before the cancel came.
        const QStringList left = fot::entries(t.path("dst/d"));
        if (!left.isEmpty()) {
            names.sort();
            // If anything is left, it must be the whole folder. f1.dat, the largest file, is
            // compared byte for byte.
            QCOMPARE(left, names);
            QCOMPARE(fot::read(t.path("dst/d/f1.dat")), fot::read(t.path("src/d/f1.dat")));
        } else {
            QCOMPARE(fot::entries(t.path("dst")), QStringList());
        }
        return;
    }
    // The questions come in the folder's listing order, one per locked file.
    QCOMPARE(asked, listed);
    QCOMPARE(r.failures, qint64(locked.size()));
    QStringList copied;
    for (const QString &name : std::as_const(names)) {
        if (locked.contains(t.path("src/d/" + name)))
            continue;
        copied << name;
        // Every copied file keeps its content, its mode and its modification time.
        const struct stat src = fot::info(t.path("src/d/" + name)), dst = fot::info(t.path("dst/d/" + name));
        QCOMPARE(fot::read(t.path("dst/d/" + name)), fot::read(t.path("src/d/" + name)));
        QCOMPARE(dst.st_mode & 07777, src.st_mode & 07777);
        QCOMPARE(qint64(dst.st_mtim.tv_sec), qint64(src.st_mtim.tv_sec));
    }
    copied.sort();
    // The target holds exactly the readable files, with no partial names left.
    QCOMPARE(fot::entries(t.path("dst/d")), copied);
    if (locked.isEmpty()) {
        QVERIFY(r.ok);
        const FileProgress p = job.progress();
        QCOMPARE(p.bytesDone, bytes);
        // 161 items are the folder plus its 160 files.
        QCOMPARE(p.itemsDone, qint64(161));
        QCOMPARE(p.itemsDone, p.itemsTotal);
    }
}

// A name taken by someone else while the file was being copied: asked about, never
// overwritten unasked, and nothing of the copy left behind when it is skipped.
void TestFileOperation::nameTakenWhileCopying_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<FileAnswer::Choice>("choice");
    for (bool unnamed : {true, false}) {
        const char *how = unnamed ? "unnamed" : "partial names";
        QTest::addRow("%s, replace", how) << unnamed << FileAnswer::Replace;
        QTest::addRow("%s, keep both", how) << unnamed << FileAnswer::KeepBoth;
        QTest::addRow("%s, skip", how) << unnamed << FileAnswer::Skip;
    }
}

void TestFileOperation::nameTakenWhileCopying()
{
    QFETCH(bool, unnamed);
    QFETCH(FileAnswer::Choice, choice);
    TempTree t;
    t.dir("src");
    // Mode 0640 lets the Replace row check that the copy keeps our mode, not the mode of the file
    // it replaces.
    QVERIFY(fot::write(t.path("src/a.txt"), "ours", 0640));
    t.dir("dst");
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src/a.txt")}, t.path("dst")));
    job.setUnnamedFiles(unnamed);
    // The data is copied before the copy takes its name: the name is taken right then.
    job.setProgressHook([&](const FileProgress &p) {
        // On the first report with bytes done, the target name is taken by another file, before
        // the copy can claim it.
        if (p.bytesDone > 0 && !fot::exists(t.path("dst/a.txt")))
            QVERIFY(fot::write(t.path("dst/a.txt"), "theirs"));
    });
    int asked = 0;
    job.setAsker(answering(choice, &asked));
    const FileJobResult r = job.run();
    // The job asks exactly once about the name that was taken while it copied.
    QCOMPARE(asked, 1);
    QVERIFY(!r.cancelled);
    switch (choice) {
    case FileAnswer::Replace:
        QCOMPARE(fot::read(t.path("dst/a.txt")), QByteArray("ours"));
        QCOMPARE(fot::info(t.path("dst/a.txt")).st_mode & 07777, mode_t(0640));
        // Replace puts our content and mode in place and leaves no other entry.
        QCOMPARE(fot::entries(t.path("dst")), QStringList{"a.txt"});
        break;
    case FileAnswer::KeepBoth:
        QCOMPARE(fot::read(t.path("dst/a.txt")), QByteArray("theirs"));
        QCOMPARE(fot::read(t.path("dst/a (2).txt")), QByteArray("ours"));
        // Keep Both leaves their file and stores ours under the next free number.
        QCOMPARE(fot::entries(t.path("dst")), (QStringList{"a (2).txt", "a.txt"}));
        break;
    default:
        // Skip leaves their file and nothing of our copy.
        QCOMPARE(fot::read(t.path("dst/a.txt")), QByteArray("theirs"));
        QCOMPARE(fot::entries(t.path("dst")), QStringList{"a.txt"});
        break;
    }
}

#include "test_fileoperation.moc"
