// The file operation engine on real files: copies that keep what they should, conflicts
// that never overwrite unasked, cancel and a full disk that leave nothing half-written,
// moves across volumes that keep the source until the copy is whole.
#include "desktop/engine/trash.h"
#include "fileops/engine/fileoperationjob.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace desktop;
using namespace fileops;
using namespace core;

Q_DECLARE_METATYPE(fileops::FileOp)
Q_DECLARE_METATYPE(fileops::FileAnswer::Choice)

namespace {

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
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        return {};
    return shm;
}

} // namespace

class TestFileOperation : public QObject
{
    Q_OBJECT
private slots:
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
};

void TestFileOperation::copyTreeKeepsContentModesAndTimes()
{
    TempTree t;
    const QByteArray big = fot::pattern(9 << 20); // more than one copy piece
    t.dir("src/sub/deeper");
    QVERIFY(fot::write(t.path("src/big.bin"), big));
    QVERIFY(fot::write(t.path("src/sub/script.sh"), "#!/bin/sh\n", 0750));
    QVERIFY(fot::write(t.path("src/sub/deeper/empty"), ""));
    QVERIFY(::symlink("../big.bin", QFile::encodeName(t.path("src/sub/link")).constData()) == 0);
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
    QCOMPARE(fot::entries(t.path("dst/src")), fot::entries(t.path("src"))); // no temporary names left

    const FileProgress p = job.progress();
    QCOMPARE(p.bytesDone, p.bytesTotal);
    QCOMPARE(p.bytesTotal, qint64(big.size() + 10));
    QCOMPARE(p.itemsDone, p.itemsTotal);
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

    const QByteArray none("<missing>");
    QTest::newRow("copy replace") << FileOp::Copy << true << FileAnswer::Replace << QByteArray("new") << none
                                  << true << true;
    QTest::newRow("copy skip") << FileOp::Copy << true << FileAnswer::Skip << QByteArray("old") << none
                               << true << true;
    QTest::newRow("copy keep both") << FileOp::Copy << true << FileAnswer::KeepBoth << QByteArray("old")
                                    << QByteArray("new") << true << true;
    QTest::newRow("copy cancel") << FileOp::Copy << true << FileAnswer::Cancel << QByteArray("old") << none
                                 << true << false;
    QTest::newRow("copy without anyone to ask")
        << FileOp::Copy << false << FileAnswer::Cancel << QByteArray("old") << none << true << true;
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
    QCOMPARE(asked, withAsker ? 1 : 0);
    QCOMPARE(fot::read(t.path("dst/a.txt")), target);
    QCOMPARE(fot::read(t.path("dst/a (2).txt")), keptBoth);
    QCOMPARE(fot::exists(t.path("src/a.txt")), sourceLeft);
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
    job.setAsker(answering(FileAnswer::KeepBoth, &asked, true));
    QVERIFY(job.run().ok);
    QCOMPARE(asked, 1);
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
    const QByteArray data = fot::pattern(20 << 20);
    for (const QString &f : files)
        t.file("src/" + f, 0, data);
    t.dir("dst");
    const QString item = t.path("src/" + files.first().section('/', 0, 0));
    FileJob job(FileOp::Copy, FileJob::intoFolder({item}, t.path("dst")));
    job.setProgressHook([&job](const FileProgress &p) {
        if (p.bytesDone >= p.bytesTotal / 2)
            job.cancel();
    });
    const FileJobResult r = job.run();
    QVERIFY(r.cancelled);
    QVERIFY(!r.ok);
    QVERIFY(job.progress().bytesDone < job.progress().bytesTotal);
    QCOMPARE(fot::entries(t.path("dst")), QStringList());
    for (const QString &f : files)
        QCOMPARE(fot::read(t.path("src/" + f)), data);
    QCOMPARE(folder, files.size() > 1);
}

void TestFileOperation::moveWithinVolumeIsRename()
{
    TempTree t;
    t.file("src/d/f.txt", 0, "x");
    t.dir("dst");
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
    QTemporaryDir other(base + QStringLiteral("/qvtest-XXXXXX"));
    QVERIFY(other.isValid());
    const QByteArray data = fot::pattern(12 << 20);
    const QStringList files{"d/a.bin", "d/b.bin", "d/sub/c.txt"};
    for (const QString &f : files)
        t.file("src/" + f, 0, f.endsWith(".txt") ? QByteArray("small") : data);
    QVERIFY(TempTree::setMTime(t.path("src/d/a.bin"), 1234567890));

    FileJob job(FileOp::Move, FileJob::intoFolder({t.path("src/d")}, other.path()));
    int sourceMissing = 0;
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
        QCOMPARE(fot::entries(other.path()), QStringList());
        for (const QString &f : files)
            QVERIFY(fot::exists(t.path("src/" + f)));
        QCOMPARE(fot::read(t.path("src/d/a.bin")), data);
    } else {
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QVERIFY(!fot::exists(t.path("src/d")));
        QCOMPARE(fot::read(other.path() + "/d/a.bin"), data);
        QCOMPARE(fot::read(other.path() + "/d/sub/c.txt"), QByteArray("small"));
        QCOMPARE(qint64(fot::info(other.path() + "/d/a.bin").st_mtim.tv_sec), qint64(1234567890));
    }
}

void TestFileOperation::folderIntoItselfRefused_data()
{
    QTest::addColumn<FileOp>("op");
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
    FileJob job(op, FileJob::intoFolder({t.path("f")}, t.path(into)));
    job.setAsker([&](const FileQuestion &q) {
        questions << q.message;
        return FileAnswer{FileAnswer::Skip, false};
    });
    const FileJobResult r = job.run();
    QVERIFY(!r.ok);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().contains(message), qPrintable(r.errors.first()));
    QCOMPARE(questions, r.errors); // shown to the user, too
    QCOMPARE(fot::entries(t.path("f")), QStringList{"sub"});
    QCOMPARE(fot::entries(t.path("f/sub")), QStringList{"x.txt"});
}

void TestFileOperation::readOnlyTargetGivesClearMessage()
{
    if (::geteuid() == 0)
        QSKIP("root may write into read-only folders");
    TempTree t;
    t.file("src/a.txt", 0, "a");
    t.dir("ro");
    QVERIFY(TempTree::chmod(t.path("ro"), 0555));
    for (FileOp op : {FileOp::Copy, FileOp::Move}) {
        FileJob job(op, FileJob::intoFolder({t.path("src/a.txt")}, t.path("ro")));
        const FileJobResult r = job.run();
        QVERIFY(!r.ok);
        QVERIFY2(r.fatalError.contains("is read-only"), qPrintable(r.fatalError));
        QVERIFY(r.fatalError.contains(t.path("ro")));
    }
    QCOMPARE(fot::read(t.path("src/a.txt")), QByteArray("a"));
    QCOMPARE(fot::entries(t.path("ro")), QStringList());
    TempTree::chmod(t.path("ro"), 0755);
}

void TestFileOperation::unreadableFolderIsAsked()
{
    if (::geteuid() == 0)
        QSKIP("root reads every folder");
    TempTree t;
    t.file("src/ok.txt", 0, "ok");
    t.file("src/locked/secret.txt", 0, "s");
    QVERIFY(TempTree::chmod(t.path("src/locked"), 0));
    t.dir("dst");
    QList<FileQuestion::Kind> kinds;
    FileJob job(FileOp::Copy, FileJob::intoFolder({t.path("src")}, t.path("dst")));
    job.setAsker([&](const FileQuestion &q) {
        kinds << q.kind;
        return FileAnswer{FileAnswer::Skip, false};
    });
    const FileJobResult r = job.run();
    TempTree::chmod(t.path("src/locked"), 0755);
    QCOMPARE(kinds, QList<FileQuestion::Kind>{FileQuestion::UnreadableFolder});
    QVERIFY(!r.ok);
    QVERIFY(r.errors.first().contains("cannot be read"));
    QCOMPARE(fot::read(t.path("dst/src/ok.txt")), QByteArray("ok"));
    QVERIFY(!fot::exists(t.path("dst/src/locked")));
}

void TestFileOperation::fullDiskStopsAndLosesNothing()
{
    // A real, tiny file system: a tmpfs mounted in a private namespace of our own.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed");
    TempTree t;
    const QByteArray big = fot::pattern(3 << 20);
    t.file("src/d/a-small.txt", 0, "small");
    t.file("src/d/b-big.bin", 0, big);
    t.file("src/d/c-small.txt", 0, "small");
    t.dir("full");
    QProcess p;
    p.start(unshare,
            {"-rm", "sh", "-c", "mount -t tmpfs -o size=1m none \"$1\" || exit 77; exec \"$2\" \"$3\" \"$1\"",
             "sh", t.path("full"), QStringLiteral(FULLCOPY_HELPER), t.path("src/d")});
    QVERIFY(p.waitForFinished(60000));
    if (p.exitCode() == 77 || p.exitStatus() != QProcess::NormalExit ||
        p.readAllStandardError().contains("Operation not permitted"))
        QSKIP("this machine does not let the test user mount a small file system");
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains("ok=0\n"), qPrintable(out));
    QVERIFY2(out.contains("fatal=There is not enough free space to copy"), qPrintable(out));
    QVERIFY2(!out.contains("entry="), qPrintable(out)); // no partial folder, no temporary file
    QCOMPARE(fot::read(t.path("src/d/b-big.bin")), big);
    QCOMPARE(fot::entries(t.path("src/d")), (QStringList{"a-small.txt", "b-big.bin", "c-small.txt"}));
}

void TestFileOperation::oddNamesSurvive_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("newline") << QStringLiteral("line\nbreak.txt");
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
    trash.setConfirm(false);
    trash.setHomeTrash(t.path("Trash"));
    QVERIFY(trash.run().ok);
    QVERIFY(!fot::exists(t.path("c/") + name));
    const QList<TrashEntry> inTrash = Trash::entries(t.path("Trash"));
    QCOMPARE(inTrash.size(), 1);
    QCOMPARE(inTrash.first().originalPath, t.path("c/") + name);
    QVERIFY(Trash::restore(inTrash.first()));
    QCOMPARE(fot::read(t.path("c/") + name), content);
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
    for (int i = 0; i < 200; ++i)
        for (const char *folder : {"a", "b"}) {
            const QString p = t.path(QStringLiteral("%1/item %2.txt").arg(QLatin1String(folder)).arg(i));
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
    QCOMPARE(originals.size(), items.size());
    QCOMPARE(fot::entries(t.path("a")), QStringList());
}

void TestFileOperation::renameNeverOverwrites()
{
    TempTree t;
    t.file("a.txt", 0, "a");
    t.file("b.txt", 0, "b");
    FileJob clash(FileOp::Rename, {{t.path("a.txt"), t.path("b.txt")}});
    FileJobResult r = clash.run();
    QVERIFY(!r.ok);
    QVERIFY2(r.errors.first().contains("already exists"), qPrintable(r.errors.first()));
    QCOMPARE(fot::read(t.path("a.txt")), QByteArray("a"));
    QCOMPARE(fot::read(t.path("b.txt")), QByteArray("b"));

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
    QCOMPARE(Trash::entries(t.path("Trash")).size(), op == FileOp::Trash && gone ? 2 : 0);
}

void TestFileOperation::linksAndNewFolders()
{
    TempTree t;
    t.file("target.txt", 0, "t");
    FileJob links(FileOp::Link, {{t.path("target.txt"), t.path("Link to target.txt")},
                                 {t.path("target.txt"), t.path("Link to target.txt")}});
    FileJobResult r = links.run();
    QVERIFY(r.ok);
    QCOMPARE(r.created, (QStringList{t.path("Link to target.txt"), t.path("Link to target (2).txt")}));
    QCOMPARE(fot::read(t.path("Link to target (2).txt")), QByteArray("t"));

    FileJob folder(FileOp::NewFolder, {{QString(), t.path("New Folder")}});
    QVERIFY(folder.run().ok);
    QVERIFY(S_ISDIR(fot::info(t.path("New Folder")).st_mode));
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
    QTest::newRow("file") << QStringList{"a.txt"} << "a.txt" << false << "a (2).txt";
    QTest::newRow("next free number") << QStringList{"a.txt", "a (2).txt"} << "a.txt" << false << "a (3).txt";
    QTest::newRow("numbered name goes on") << QStringList{"a (2).txt"} << "a (2).txt" << false << "a (3).txt";
    QTest::newRow("dot file") << QStringList{".bashrc"} << ".bashrc" << false << ".bashrc (2)";
    QTest::newRow("folder with a dot") << QStringList{"x.d"} << "x.d" << true << "x.d (2)";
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

QTEST_APPLESS_MAIN(TestFileOperation)
#include "test_fileoperation.moc"
