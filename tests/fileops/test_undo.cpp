// Undo of each kind of file operation, run as a script would: quorvane-cli OP --journal J,
// then coreutils change what it made (a grown file, a new mtime, a new inode by cp, a taken
// place, a folder gone), then quorvane-cli undo --journal J. An undo either gives back the
// state from before the operation (names, bytes, and for moves the inode) or changes nothing
// at all and says so; what it removes is in the trash, as trash-list shows.
#include "fileops/engine/fileoperationjob.h"
#include "fileops/engine/undojob.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// -1 marks a process that did not exit normally, so it never equals an expected exit code of 0, 1
// or 2. Output and errors come merged into out.
struct Run
{
    int code = -1;
    QByteArray out;
};

// One fixture per case: src/a.txt and src/b.txt (same size), src/sub/inner.txt, an empty
// dst/, a trash of its own (XDG_DATA_HOME) and the journal J.
class Fixture
{
public:
    // dir is declared before root, and members are built in that order, so the temporary folder
    // exists when the body reads its path. The setup commands run from root with relative paths.
    Fixture()
    {
        root = dir.path();
        sh(QStringLiteral("mkdir -p src/sub dst xdg && printf 'alpha\\n' > src/a.txt && "
                          "printf 'bravo\\n' > src/b.txt && printf 'inner\\n' > src/sub/inner.txt"));
    }

    QString path(const QString &rel) const { return root + QLatin1Char('/') + rel; }
    QString journal() const { return path(QStringLiteral("J")); }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Both the CLI and trash-list find the home trash through XDG_DATA_HOME, so everything
        // trashed here lands in root/xdg/Trash and not in the user's own trash.
        e.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("xdg")));
        return e;
    }

    Run run(const QString &program, const QStringList &args) const
    {
        QProcess p;
        // Running from root lets scripts and the journal name J be given relative.
        p.setWorkingDirectory(root);
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
    }
    Run cli(const QStringList &args) const
    {
        // The build folder is a compile-time string macro, pasted in front of the relative program
        // path.
        return run(QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"), args);
    }
    // Every undo reads the same J, so repeated calls work through whatever earlier calls left in
    // it.
    Run undo() const { return cli({QStringLiteral("undo"), QStringLiteral("--journal"), journal()}); }
    void sh(const QString &command) const
    {
        // Rows without a change pass an empty string, which is skipped instead of being run as an
        // empty bash command.
        if (command.isEmpty())
            return;
        const Run r = run(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        // A failing setup command fails the test with its own output, so it is not taken for an
        // undo result.
        QVERIFY2(r.code == 0, qPrintable(command + QLatin1String(": ") + QString::fromUtf8(r.out)));
    }
    QByteArray trashList() const { return run(QStringLiteral("trash-list"), {}).out; }

    // Every item but the trash and the journal: type, inode (not for folders, which a test
    // may make again), size, mtime, link target and a hash of the bytes.
    QMap<QString, QString> state() const
    {
        QMap<QString, QString> s;
        // Hidden and System include dot files, FIFOs, sockets and broken links, so nothing the
        // undo leaves behind escapes the comparison.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // Keys are relative to root: root/src/a.txt becomes src/a.txt, so maps taken at
            // different moments compare by name.
            const QString rel = p.mid(root.size() + 1);
            // J and the trash under xdg change with every undo, so they are left out; this lets a
            // refused undo be checked as leaving the tree exactly as it was.
            if (rel == QLatin1String("J") || rel.startsWith(QLatin1String("xdg")))
                continue;
            struct stat st;
            ::lstat(QFile::encodeName(p).constData(), &st);
            // Folders carry no details, so a folder made again compares equal; tests that remake
            // one rely on the exit code instead.
            if (S_ISDIR(st.st_mode)) {
                s.insert(rel, QStringLiteral("folder"));
                continue;
            }
            // The mtime includes nanoseconds, so even a touch within the same second shows as a
            // change.
            QString line = QStringLiteral("%1 ino=%2 size=%3 mtime=%4.%5")
                               .arg(S_ISLNK(st.st_mode) ? QStringLiteral("link") : QStringLiteral("file"))
                               .arg(st.st_ino)
                               .arg(st.st_size)
                               .arg(st.st_mtim.tv_sec)
                               .arg(st.st_mtim.tv_nsec);
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = ::readlink(QFile::encodeName(p).constData(), target, sizeof target);
                // readlink adds no closing zero, so exactly n bytes are used; a failed readlink (n
                // < 0) gives an empty target.
                line += QLatin1String(" -> ") + QString::fromUtf8(target, n < 0 ? 0 : n);
            } else {
                QFile f(p);
                f.open(QIODevice::ReadOnly);
                line += QLatin1Char(' ') +
                        QString::fromLatin1(
                            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
            }
            s.insert(rel, line);
        }
        return s;
    }

    QTemporaryDir dir;
    QString root;
};

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

    // The operation ran; `change` then alters what it made. With `exitCode` 0 the undo must
    // give back `expected` (the state before, when empty); with 1 it must change nothing, and
    // once `fix` clears the way a second undo must give back the state before.
    void check(Fixture &f, const QMap<QString, QString> &before, const QString &change, int exitCode,
               const QString &fix = {}, QMap<QString, QString> expected = {})
    {
        // The change is made first and the tree read after it, so a refused undo is compared with
        // the changed tree, not with the one from before.
        f.sh(change);
        const QMap<QString, QString> changed = f.state();
        const Run r = f.undo();
        QCOMPARE(r.code, exitCode);
        // An empty map means the caller has no expectation of its own, and the state from before
        // the operation is used.
        if (expected.isEmpty())
            expected = before;
        if (exitCode == 0) {
            QCOMPARE(f.state(), expected);
            return;
        }
        // Any output counts here; the item's name is not searched for.
        QVERIFY2(!r.out.isEmpty(), "the skipped item is named");
        QCOMPARE(f.state(), changed);
        if (fix.isEmpty())
            return;
        // The second undo can only succeed if the refused record stayed in J, so this also shows
        // that a refusal keeps the record.
        f.sh(fix);
        const Run again = f.undo();
        QCOMPARE(again.code, 0);
        QCOMPARE(f.state(), expected);
    }

    // Every *_data function starts with these four columns in this order, which the row streams
    // follow; trash_data adds a fifth after them.
    static void addColumns()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("fix");
    }

    // Move and Rename: the same item comes back (by inode), with whatever was written to it since.
    void checkMoveBack(Fixture &f, const QMap<QString, QString> &before, const QString &from,
                       const QString &to)
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QString, fix);
        // The content edited since is kept: the expected state is the moved item as it is then.
        QMap<QString, QString> expected = before;
        // Rows that append to the moved item must succeed at once, so they never go through the
        // refusal path or the command in the fix column.
        if (change.contains(QLatin1String(">>"))) {
            f.sh(change);
            // After "echo x >> dst/a.txt", the entry for src/a.txt must show the moved file's
            // inode with its new size, mtime and hash.
            expected[from] = f.state().value(to);
            QCOMPARE(f.undo().code, exitCode);
            QCOMPARE(f.state(), expected);
            return;
        }
        // before is not empty, so check() uses it as the expected state unchanged.
        check(f, before, change, exitCode, fix, expected);
    }

private slots:
    void copy_data()
    {
        addColumns();
        // A copy undo takes back only the copy; each row below that alters the copy afterwards
        // expects exit 1 and an untouched tree.
        QTest::newRow("untouched") << "a.txt"
                                   << "" << 0 << "";
        QTest::newRow("grown") << "a.txt"
                               << "echo x >> dst/a.txt" << 1 << "";
        QTest::newRow("same size, new mtime") << "a.txt"
                                              << "touch -d 2001-02-03 dst/a.txt" << 1 << "";
        // state() records no ctime, so for this row the refusal shows only in the exit code, the
        // unchanged tree and the output.
        QTest::newRow("only ctime (touch -r)") << "a.txt"
                                               << "touch -r src/a.txt dst/a.txt" << 1 << "";
        QTest::newRow("new inode (cp)") << "a.txt"
                                        << "cp --remove-destination src/b.txt dst/a.txt" << 1 << "";
        QTest::newRow("source place taken") << "a.txt"
                                            << "rm src/a.txt && echo z > src/a.txt" << 0 << "";
        QTest::newRow("folder untouched") << "sub"
                                          << "" << 0 << "";
        // A copied folder is refused once anything below it changed, whether a new file appeared
        // or an existing one was edited.
        QTest::newRow("folder gained a file") << "sub"
                                              << "echo n > dst/sub/new.txt" << 1 << "";
        QTest::newRow("file in folder edited") << "sub"
                                               << "touch -d 2001-02-03 dst/sub/inner.txt" << 1 << "";
    }
    void copy()
    {
        QFETCH(QString, item);
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        Fixture f;
        const QMap<QString, QString> before = f.state();
        QCOMPARE(f.cli({"copy", "--journal", f.journal(), f.path("src/" + item), f.path("dst")}).code, 0);
        QVERIFY(f.state().contains("dst/" + item));
        f.sh(change);
        // Expected is read after the change, so changes outside the copy, like the new source in
        // the place-taken row, are kept.
        QMap<QString, QString> expected = f.state();
        expected.remove("dst/" + item);
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith("dst/" + item + "/") ? expected.erase(it) : std::next(it);
        const QMap<QString, QString> changed = f.state();
        const Run r = f.undo();
        QCOMPARE(r.code, exitCode);
        if (exitCode == 0) {
            QCOMPARE(f.state(), expected);
            // trash-list prints original paths, so the copy's encoded absolute path is searched
            // for in its output.
            QVERIFY2(f.trashList().contains(QFile::encodeName(f.path("dst/" + item))),
                     "the copy is in the trash");
        } else {
            QCOMPARE(f.state(), changed); // byte for byte, times and inode as they were
            // The refusal names the item by its leaf name, such as a.txt or sub, and nothing goes
            // to the trash.
            QVERIFY(r.out.contains(QFile::encodeName(item)));
            QVERIFY(!f.trashList().contains(QFile::encodeName(f.path("dst/" + item))));
        }
    }

    void move_data()
    {
        // A move undo follows the inode: appending keeps the inode and succeeds, while cp
        // --remove-destination makes a new one and is refused.
        addColumns();
        QTest::newRow("untouched") << "a.txt"
                                   << "" << 0 << "";
        QTest::newRow("edited since") << "a.txt"
                                      << "echo x >> dst/a.txt" << 0 << "";
        QTest::newRow("new inode (cp)") << "a.txt"
                                        << "cp --remove-destination src/b.txt dst/a.txt" << 1 << "";
        // Removing the intruder clears the original place, and the second undo then puts a.txt
        // back there.
        QTest::newRow("original place taken") << "a.txt"
                                              << "echo z > src/a.txt" << 1 << "rm src/a.txt";
        // Remaking src/sub is enough, since folders compare only as "folder" in state().
        QTest::newRow("parent folder gone") << "sub/inner.txt"
                                            << "rmdir src/sub" << 1 << "mkdir src/sub";
    }
    void move()
    {
        QFETCH(QString, item);
        Fixture f;
        const QMap<QString, QString> before = f.state();
        QCOMPARE(f.cli({"move", "--journal", f.journal(), f.path("src/" + item), f.path("dst")}).code, 0);
        // Only the last part is kept: sub/inner.txt moves to dst/inner.txt.
        const QString name = item.section('/', -1);
        // The whole state line, with inode, size, mtime and hash, must match, which shows the same
        // file arrived and not a copy.
        QCOMPARE(f.state().value("dst/" + name), before.value("src/" + item)); // the same inode
        checkMoveBack(f, before, "src/" + item, "dst/" + name);
    }

    // Across volumes a move went by copy and delete, and so does its undo: the bytes come back,
    // and the moved item goes only once it is known to be the same and unchanged.
    void moveAcrossVolumes_data()
    {
        addColumns();
        QTest::newRow("untouched") << "a.txt"
                                   << "" << 0 << "";
        QTest::newRow("edited since") << "a.txt"
                                      << "echo x >> $O/a.txt" << 0 << "";
        QTest::newRow("new inode (cp)") << "a.txt"
                                        << "cp --remove-destination src/b.txt $O/a.txt" << 1 << "";
        QTest::newRow("original place taken") << "a.txt"
                                              << "echo z > src/a.txt" << 1 << "rm src/a.txt";
    }
    void moveAcrossVolumes()
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QString, fix);
        Fixture f;
        // /dev/shm is tried as a second filesystem; comparing st_dev below decides whether it
        // really is one.
        QTemporaryDir other(QStringLiteral("/dev/shm/undo-XXXXXX"));
        struct stat a, b;
        if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &a) != 0 ||
            ::stat(QFile::encodeName(f.root).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("no second volume to write to");
        const QString moved = other.path() + QStringLiteral("/a.txt");
        QCOMPARE(f.cli({"move", "--journal", f.journal(), f.path("src/a.txt"), other.path()}).code, 0);
        QVERIFY(!QFile::exists(f.path("src/a.txt")));
        // Each $O in the row is replaced by the other folder's path before bash runs it.
        f.sh(QString(change).replace("$O", other.path()));
        QFile m(moved);
        QVERIFY(m.open(QIODevice::ReadOnly));
        // The bytes are read after the change, so an appended line must come back too.
        const QByteArray bytes = m.readAll();
        m.close();
        const Run r = f.undo();
        QCOMPARE(r.code, exitCode);
        if (exitCode != 0) {
            QVERIFY(QFile::exists(moved));
            // Rows with nothing in the fix column end here, with the moved file still on the other
            // volume.
            if (fix.isEmpty())
                return;
            f.sh(fix);
            QCOMPARE(f.undo().code, 0);
        }
        QFile back(f.path("src/a.txt"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
        // The copy on the other volume is gone only once its bytes are back in src.
        QVERIFY(!QFile::exists(moved));
    }

    void rename_data()
    {
        addColumns();
        QTest::newRow("untouched") << "a.txt"
                                   << "" << 0 << "";
        // A rename keeps the inode, so appending to the renamed file still lets the undo run, and
        // the new bytes are kept.
        QTest::newRow("edited since") << "a.txt"
                                      << "echo x >> src/new.txt" << 0 << "";
        QTest::newRow("new inode (cp)") << "a.txt"
                                        << "cp --remove-destination src/b.txt src/new.txt" << 1 << "";
        QTest::newRow("original place taken") << "a.txt"
                                              << "echo z > src/a.txt" << 1 << "rm src/a.txt";
        QTest::newRow("a folder, renamed") << "sub"
                                           << "" << 0 << "";
    }
    void rename()
    {
        QFETCH(QString, item);
        Fixture f;
        const QMap<QString, QString> before = f.state();
        // The new name is a bare name in the same folder: src/a.txt becomes src/new.txt.
        QCOMPARE(f.cli({"rename", "--journal", f.journal(), f.path("src/" + item), "new.txt"}).code, 0);
        // Never over an existing item.
        QCOMPARE(f.cli({"rename", f.path("src/b.txt"), "new.txt"}).code, 1);
        checkMoveBack(f, before, "src/" + item, "src/new.txt");
    }

    void trash_data()
    {
        addColumns();
        QTest::addColumn<bool>("byCli");
        // Each case runs twice: through the CLI, and through a FileJob whose record is then
        // written to J.
        for (const bool byCli : {false, true}) {
            const char *by = byCli ? " (trash put)" : " (job)";
            QTest::addRow("untouched%s", by) << "a.txt"
                                             << "" << 0 << "" << byCli;
            QTest::addRow("original place taken%s", by)
                << "a.txt"
                << "echo z > src/a.txt" << 1 << "rm src/a.txt" << byCli;
            // The trash puts the folder back as its restore does.
            QTest::addRow("parent folder gone%s", by) << "sub/inner.txt"
                                                      << "rmdir src/sub" << 0 << "" << byCli;
            // cp --remove-destination gives the trashed file a new inode, so the restore is
            // refused. state() skips xdg, so the visible tree stays equal.
            QTest::addRow("trash entry replaced%s", by)
                << "a.txt"
                << "cp --remove-destination src/b.txt xdg/Trash/files/a.txt" << 1 << "" << byCli;
        }
    }
    void trash()
    {
        QFETCH(QString, item);
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QString, fix);
        QFETCH(bool, byCli);
        Fixture f;
        const QMap<QString, QString> before = f.state();
        if (byCli) {
            // A relative path, as scripts give it: the record holds where the item really was.
            QCOMPARE(f.cli({"trash", "put", "--journal", f.journal(), "src/" + item}).code, 0);
        } else {
            fileops::FileJob job(fileops::FileOp::Trash, fileops::FileJob::itemsOf({f.path("src/" + item)}));
            job.setConfirm(false);
            // Points the job at the same trash the CLI finds through XDG_DATA_HOME, so the CLI
            // undo can restore from it.
            job.setHomeTrash(f.path("xdg/Trash"));
            const fileops::FileJobResult r = job.run();
            QVERIFY(r.ok);
            QCOMPARE(r.undo.steps.size(), 1);
            // The trash starts empty, so the entry keeps the leaf name; the replaced-entry row
            // depends on this when it writes xdg/Trash/files/a.txt.
            QCOMPARE(r.undo.steps.first().trashName, QByteArray(QFile::encodeName(item.section('/', -1))));
            QString error;
            // Writing the record to J lets the CLI undo treat both ways of trashing alike.
            QVERIFY2(fileops::appendJournal(f.journal(), r.undo, &error), qPrintable(error));
        }
        QVERIFY(!f.state().contains("src/" + item));
        check(f, before, change, exitCode, fix);
        if (exitCode == 0)
            QVERIFY(!f.trashList().contains(QFile::encodeName(f.path("src/" + item))));
    }

    void mkdir_data()
    {
        addColumns();
        // The mkdir rows leave item empty; only the change and the exit code are used.
        QTest::newRow("untouched") << ""
                                   << "" << 0 << "";
        QTest::newRow("gained a file") << ""
                                       << "echo n > dst/new/f.txt" << 1 << "";
        // Folders have no inode in state(), so only the exit code can show this refusal.
        QTest::newRow("made again (new inode)") << ""
                                                << "rmdir dst/new && mkdir dst/new" << 1 << "";
        // With dst removed as well there is nothing left to take: the undo succeeds and leaves the
        // tree as it is.
        QTest::newRow("parent folder gone") << ""
                                            << "rmdir dst/new dst" << 0 << "";
    }
    void mkdir()
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        Fixture f;
        QCOMPARE(f.cli({"mkdir", "--journal", f.journal(), f.path("dst/new")}).code, 0);
        // A second mkdir over the existing folder fails, and without --journal it leaves J with
        // one record.
        QCOMPARE(f.cli({"mkdir", f.path("dst/new")}).code, 1);
        f.sh(change);
        const QMap<QString, QString> changed = f.state();
        // On success only dst/new may go; everything else the change left must stay.
        QMap<QString, QString> expected = changed;
        expected.remove("dst/new");
        const Run r = f.undo();
        QCOMPARE(r.code, exitCode);
        QCOMPARE(f.state(), exitCode == 0 ? expected : changed);
        // Only a folder that still existed can have gone to the trash.
        if (exitCode == 0 && changed.contains("dst/new"))
            QVERIFY(f.trashList().contains(QFile::encodeName(f.path("dst/new"))));
    }

    void link_data()
    {
        addColumns();
        QTest::newRow("untouched") << ""
                                   << "" << 0 << "";
        // ln -sfn replaces the link with one pointing at b.txt.
        QTest::newRow("pointed elsewhere") << ""
                                           << "ln -sfn ../src/b.txt dst/ln" << 1 << "";
        // -h changes the link's own mtime, not that of a.txt.
        QTest::newRow("new mtime") << ""
                                   << "touch -h -d 2001-02-03 dst/ln" << 1 << "";
        QTest::newRow("place of the link taken") << ""
                                                 << "rm dst/ln && echo z > dst/ln" << 1 << "";
    }
    void link()
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        Fixture f;
        const QMap<QString, QString> before = f.state();
        // The relative target is stored as given, relative to dst, as the check below confirms.
        QCOMPARE(f.cli({"link", "--journal", f.journal(), "../src/a.txt", f.path("dst/ln")}).code, 0);
        QCOMPARE(f.cli({"link", "../src/b.txt", f.path("dst/ln")}).code, 1);
        // section(" -> ", 1) takes what follows the arrow in the state line, which is the link
        // text.
        QCOMPARE(f.state().value("dst/ln").section(" -> ", 1), QStringLiteral("../src/a.txt"));
        check(f, before, change, exitCode);
        if (exitCode == 0)
            QVERIFY(f.trashList().contains(QFile::encodeName(f.path("dst/ln"))));
    }

    // A Replace answer: that item cannot be undone and is said so; the others still undo.
    void replacedItemIsNotUndone()
    {
        Fixture f;
        // dst/a.txt exists beforehand, so copying a.txt raises a question and b.txt does not.
        f.sh("printf 'old\\n' > dst/a.txt");
        fileops::FileJob job(
            fileops::FileOp::Copy,
            fileops::FileJob::intoFolder({f.path("src/a.txt"), f.path("src/b.txt")}, f.path("dst")));
        // Every question gets Replace, so the old dst/a.txt is overwritten and cannot come back;
        // its step is marked not undoable.
        job.setAsker([](const fileops::FileQuestion &) {
            return fileops::FileAnswer{fileops::FileAnswer::Replace, false};
        });
        const fileops::FileJobResult r = job.run();
        QVERIFY(r.ok);
        QCOMPARE(r.undo.steps.size(), 2);
        // Steps follow the source order: a.txt first, then b.txt.
        QVERIFY(!r.undo.steps[0].undoable);
        QVERIFY(r.undo.steps[1].undoable);
        QString error;
        QVERIFY(fileops::appendJournal(f.journal(), r.undo, &error));
        const Run u = f.undo();
        // Exit 1 reports the step that cannot be undone, yet the copy of b.txt is still taken
        // away.
        QCOMPARE(u.code, 1);
        QVERIFY(u.out.contains("cannot be undone"));
        QVERIFY(f.state().contains("dst/a.txt"));
        QVERIFY(!f.state().contains("dst/b.txt"));
        // Nothing of the record is left to undo.
        QCOMPARE(f.undo().code, 0);
    }

    // A job that stops records the items it finished, and a job that finished none records nothing.
    void stoppedJobRecordsFinishedSteps()
    {
        Fixture f;
        // Only b.txt meets an existing item, so a.txt is copied before the Cancel answer stops the
        // job.
        f.sh("printf 'old\\n' > dst/b.txt");
        auto run = [&](const QStringList &names) {
            QStringList sources;
            for (const QString &n : names)
                sources << f.path("src/" + n);
            fileops::FileJob job(fileops::FileOp::Copy, fileops::FileJob::intoFolder(sources, f.path("dst")));
            job.setAsker([](const fileops::FileQuestion &) {
                return fileops::FileAnswer{fileops::FileAnswer::Cancel, false};
            });
            return job.run();
        };
        const fileops::FileJobResult some = run({"a.txt", "b.txt"});
        QVERIFY(some.cancelled);
        QCOMPARE(some.undo.steps.size(), 1);
        QCOMPARE(some.undo.steps.first().target, QFile::encodeName(f.path("dst/a.txt")));
        // With b.txt alone, the job stops before any item is done.
        QVERIFY(run({"b.txt"}).undo.isEmpty());
    }

    // --keep-both gives the new item a free name; its undo takes only that one, and a name that
    // is not UTF-8 keeps its bytes through the journal.
    void keepBothAndOddNames()
    {
        Fixture f;
        // The odd name is made by bash printf, so its bytes reach the disk without Qt's name
        // encoding. Copying a.txt to dst sets up a clash for the copies below.
        f.sh("printf 'x\\n' > \"src/$(printf 'r\\377 %%20.txt')\" && cp src/a.txt dst/a.txt");
        const QString cli = QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli");
        // Without --keep-both, the clash makes the copy fail with exit 1.
        QCOMPARE(f.cli({"copy", "--journal", f.journal(), f.path("src/a.txt"), f.path("dst")}).code, 1);
        QCOMPARE(
            f.cli({"copy", "--journal", f.journal(), "--keep-both", f.path("src/a.txt"), f.path("dst")}).code,
            0);
        // The second a.txt is given the free name "a (2).txt".
        QVERIFY(f.state().contains("dst/a (2).txt"));
        // A bash glob hands the raw name to the CLI as bytes; J is relative to the working
        // directory.
        f.sh(cli + " copy --journal J --keep-both src/r* dst");
        QCOMPARE(f.undo().code, 0);
        // Two undos take back the two copies that succeeded, and the dst/a.txt that was there
        // before must survive them.
        QCOMPARE(f.undo().code, 0);
        QVERIFY(!f.state().contains("dst/a (2).txt"));
        QVERIFY(f.state().contains("dst/a.txt"));
        // The source keeps its odd name, and no entry beginning with r is left in dst.
        f.sh("test -e \"src/$(printf 'r\\377 %%20.txt')\" && ! ls dst | grep -q '^r'");
        // The trash list shows the removed copy under dst, with the literal %20 of its name
        // intact.
        f.sh("trash-list | grep -q 'dst/r.* %20.txt'");
    }

    // An item that cannot be examined is not taken for gone: it stays in the record.
    void unexaminableItemStays()
    {
        // Root ignores mode bits, so chmod 000 would not keep it from examining dst.
        if (::geteuid() == 0)
            QSKIP("root examines every folder");
        Fixture f;
        QCOMPARE(f.cli({"copy", "--journal", f.journal(), f.path("src/a.txt"), f.path("dst")}).code, 0);
        // With no permissions on dst, dst/a.txt can be neither examined nor removed.
        f.sh("chmod 000 dst");
        const Run r = f.undo();
        // Permissions come back before any check, so a failing check cannot leave a folder that
        // the temporary directory is unable to clear.
        f.sh("chmod 755 dst");
        QCOMPARE(r.code, 1);
        QVERIFY(f.state().contains("dst/a.txt"));
        // The record stayed in J, so the second undo finds the copy and removes it.
        QCOMPARE(f.undo().code, 0);
        QVERIFY(!f.state().contains("dst/a.txt"));
    }

    // Usage errors and a journal that cannot be read: exit 2, nothing touched.
    void badJournal()
    {
        Fixture f;
        // A fresh fixture has no J yet.
        QCOMPARE(f.undo().code, 2); // missing
        // The journal is well-formed JSON, but its step's source "%zz" must make undo reject the
        // record with exit 2.
        f.sh("echo '{\"format\": \"quorvane-undo-journal\", \"version\": 1, \"records\": [{\"operation\": "
             "\"copy\", \"steps\": [{\"kind\": \"copy\", \"source\": \"%zz\"}]}]}' > J");
        QCOMPARE(f.undo().code, 2);
        // undo without --journal is a usage error, also exit 2.
        QCOMPARE(f.cli({"undo"}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestUndo)
#include "test_undo.moc"
