// quorvane-cli trash run as a process beside trash-cli, over a home trash of its own: the
// lists agree, each restores what the other put, a restore never guesses nor replaces, and
// the sizes agree with du.
#include "core/text/percentencoding.h"
#include "desktop/engine/trashplace.h"
#include "fileops/engine/fileoperationjob.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {

// Stays at code -1 with empty output when the process does not finish in time, and code is -1 as
// well when it does not exit normally.
struct Result
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A folder with its own XDG_DATA_HOME; on /dev/shm when that is a file system of its own, so
// that emptying "the trash of this volume" can reach nothing but this test's trash (the
// volumes' own trashes are never looked for under /dev).
class Place
{
public:
    // "separate" holds only when /dev/shm and /tmp are on different devices and /dev/shm is
    // writable. HOME and XDG_DATA_HOME both point into the temporary folder, so trash-cli and
    // quorvane-cli use data/Trash as their home trash.
    Place()
    {
        struct stat shm, tmp;
        const bool separate = ::stat("/dev/shm", &shm) == 0 && ::stat("/tmp", &tmp) == 0 &&
                              shm.st_dev != tmp.st_dev && ::access("/dev/shm", W_OK) == 0;
        m_dir.reset(new QTemporaryDir(separate ? QStringLiteral("/dev/shm/trashcli-XXXXXX")
                                               : QDir::tempPath() + QStringLiteral("/trashcli-XXXXXX")));
        m_ownVolume = separate;
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), root());
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    }
    // The tree is removed by its encoded byte path before the QTemporaryDir itself is destroyed.
    ~Place() { removeTreeAt(core::encodePath(root())); }

    QString root() const { return m_dir->path(); }
    QString path(const QString &rel) const { return root() + QLatin1Char('/') + rel; }
    QString trash() const { return path(QStringLiteral("data/Trash")); }
    bool ownVolume() const { return m_ownVolume; }

    // The input is written and the write channel closed, so a program that reads stdin sees end of
    // input after it. The wait is up to 60 s, and the working directory is the root, which gives
    // relative arguments their meaning.
    Result run(const QString &program, const QStringList &args, const QByteArray &input = {}) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setWorkingDirectory(root());
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    Result cli(const QStringList &args) const
    {
        // Runs the built quorvane-cli, with "trash" always as the first argument.
        return run(QStringLiteral(QV_BINARY_DIR "/src/quorvane-cli"),
                   QStringList{QStringLiteral("trash")} + args);
    }
    // The lines of a listing about this place (the user may have other trashes), sorted.
    QByteArrayList lines(const QByteArray &listing) const
    {
        // Only lines naming this place's root are kept, and sorting makes two listings comparable
        // whatever order each tool prints in.
        QByteArrayList out;
        for (const QByteArray &line : listing.split('\n'))
            if (line.contains(core::encodePath(root())))
                out << line;
        std::sort(out.begin(), out.end());
        return out;
    }
    // A record written by hand, for dates trash-put cannot give.
    void putRecord(const QString &name, const QString &original, const char *date,
                   const QByteArray &content) const
    {
        // Writes both the trashed file and its record directly, so several records for one
        // original can carry chosen, distinct dates.
        QVERIFY(QDir().mkpath(trash() + QStringLiteral("/files")) &&
                QDir().mkpath(trash() + QStringLiteral("/info")));
        QVERIFY(fot::write(trash() + QStringLiteral("/files/") + name, content));
        QVERIFY(fot::write(trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
                           "[Trash Info]\nPath=" + core::percentEncode(core::encodePath(original), "/") +
                               "\nDeletionDate=" + date + "\n"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_env;
    bool m_ownVolume = false;
};

qint64 duBytes(const Place &p, const QString &path)
{
    // du -B1 -s prints the byte count, a tab, then the path. The first field is parsed, and empty
    // output yields 0. Within one du run a file with several hard links is counted once.
    return p.run(QStringLiteral("du"), {QStringLiteral("-B1"), QStringLiteral("-s"), path})
        .out.split('\t')
        .value(0)
        .toLongLong();
}

} // namespace

class TestTrashCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void agreesWithTrashCli();
    void restoreNeverGuesses();
    void restoreNeverReplaces();
    void sizesAndEmpty();
    void usage_data();
    void usage();
};

void TestTrashCli::initTestCase()
{
    // Without trash-put from trash-cli there is nothing to compare against, so every test is
    // skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("trash-put")).isEmpty())
        QSKIP("trash-cli is not installed (scripts/deps.sh)");
}

void TestTrashCli::agreesWithTrashCli()
{
    Place p;
    // The names hold spaces, '%', '#', ';' and non-ASCII letters. Names ending in " dir" become
    // folders holding a file "in" whose content is the name; the others become files with that
    // content.
    const QStringList theirs = {QStringLiteral("a b.txt"), QStringLiteral("50%#;.txt"),
                                QStringLiteral("\xe9t\xe9 dir")};
    const QStringList ours = {QStringLiteral("x y.txt"), QStringLiteral("%41#;\xe9.txt"),
                              QStringLiteral("our dir")};
    QStringList theirPaths, ourPaths;
    for (const QString &n : theirs + ours) {
        if (n.endsWith(QLatin1String(" dir")))
            QVERIFY(QDir().mkpath(p.path(n)) && fot::write(p.path(n + QStringLiteral("/in")), n.toUtf8()));
        else
            QVERIFY(fot::write(p.path(n), n.toUtf8()));
        (theirs.contains(n) ? theirPaths : ourPaths) << p.path(n);
    }
    // trash-put trashes theirs and quorvane-cli trashes ours. The CLI must print nothing to
    // stderr, and every original must be gone.
    QCOMPARE(p.run(QStringLiteral("trash-put"), theirPaths).code, 0);
    const Result put = p.cli(QStringList{QStringLiteral("put")} + ourPaths);
    QCOMPARE(put.err, QByteArray());
    QCOMPARE(put.code, 0);
    for (const QString &path : theirPaths + ourPaths)
        QVERIFY2(!fot::exists(path), qPrintable(path));

    const Result list = p.cli({QStringLiteral("list")});
    QCOMPARE(list.code, 0);
    const QByteArrayList listed = p.lines(list.out);
    // Six lines, three from each tool, and trash-list's filtered and sorted lines must match byte
    // for byte.
    QCOMPARE(listed.size(), 6);
    QCOMPARE(listed, p.lines(p.run(QStringLiteral("trash-list"), {}).out));

    // trash-restore puts back what we trashed, and we put back what trash-put trashed.
    for (const QString &path : ourPaths)
        QCOMPARE(p.run(QStringLiteral("trash-restore"), {path}, "0\n").code, 0);
    const Result restore = p.cli(QStringList{QStringLiteral("restore")} + theirPaths);
    QCOMPARE(restore.err, QByteArray());
    QCOMPARE(restore.code, 0);
    // For folders the inner file is read back, so folder contents survived the round trip as well.
    for (const QString &n : theirs + ours) {
        const QString file = n.endsWith(QLatin1String(" dir")) ? n + QStringLiteral("/in") : n;
        QCOMPARE(fot::read(p.path(file)), n.toUtf8());
    }
    QCOMPARE(p.lines(p.run(QStringLiteral("trash-list"), {}).out), QByteArrayList());
    QCOMPARE(p.lines(p.cli({QStringLiteral("list")}).out), QByteArrayList());
}

void TestTrashCli::restoreNeverGuesses()
{
    Place p;
    const QString original = p.path(QStringLiteral("gone/deeper/twice.txt"));
    p.putRecord(QStringLiteral("twice.txt"), original, "2024-01-02T03:04:05", "first");
    p.putRecord(QStringLiteral("twice.2.txt"), original, "2024-03-04T05:06:07", "second");
    p.putRecord(QStringLiteral("bad"), p.path(QStringLiteral("bad")), "2024-01-02T03:04:05", "x");
    // The "bad" record is overwritten with one whose Path climbs out with ".." and that has no
    // DeletionDate.
    QVERIFY(fot::write(p.trash() + QStringLiteral("/info/bad.trashinfo"), "[Trash Info]\nPath=../bad\n"));

    // Two dates: nothing is restored, both are named.
    Result r = p.cli({QStringLiteral("restore"), original});
    // Exit code 1 with both candidate dates on stderr, printed with a space in place of the ISO
    // 'T'.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("2024-01-02 03:04:05") && r.err.contains("2024-03-04 05:06:07"),
             r.err.constData());
    QVERIFY(!fot::exists(p.path(QStringLiteral("gone"))));
    // A date that matches neither names those that exist.
    r = p.cli({QStringLiteral("restore"), QStringLiteral("--deleted"), QStringLiteral("2024-01-02 03:04:06"),
               original});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("2024-03-04 05:06:07"), r.err.constData());
    QVERIFY(!fot::exists(p.path(QStringLiteral("gone"))));
    // The date picks one; its missing folders are made again.
    r = p.cli({QStringLiteral("restore"), QStringLiteral("--deleted=2024-03-04 05:06:07"), original});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(fot::read(original), QByteArray("second"));
    // Removed so the remaining record's restore does not meet an existing file.
    QVERIFY(QFile::remove(original));
    // Now one is left, so no date is needed; a relative argument is the same path.
    r = p.cli({QStringLiteral("restore"), QStringLiteral("gone/./deeper/twice.txt")});
    QCOMPARE(r.code, 0);
    QCOMPARE(fot::read(original), QByteArray("first"));

    // A damaged record is said when listing, and never restorable.
    r = p.cli({QStringLiteral("list")});
    QCOMPARE(r.code, 0);
    // The damaged record is named on stderr while the listing itself stays empty for this place.
    QVERIFY2(r.err.contains("bad.trashinfo"), r.err.constData());
    QCOMPARE(p.lines(r.out), QByteArrayList());
    r = p.cli({QStringLiteral("restore"), p.path(QStringLiteral("bad"))});
    QCOMPARE(r.code, 1);
    QVERIFY(!fot::exists(p.path(QStringLiteral("bad"))));
    // rm of a path that has no record fails with 1.
    r = p.cli({QStringLiteral("rm"), p.path(QStringLiteral("nothing"))});
    QCOMPARE(r.code, 1);
}

void TestTrashCli::restoreNeverReplaces()
{
    Place p;
    const QString original = p.path(QStringLiteral("f.txt"));
    QVERIFY(fot::write(original, "trashed"));
    QCOMPARE(p.cli({QStringLiteral("put"), original}).code, 0);
    QVERIFY(fot::write(original, "existing"));

    // Refused with 1, and the message points to --keep-both. The existing file is kept, and the
    // entry stays listed.
    Result r = p.cli({QStringLiteral("restore"), original});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("--keep-both"), r.err.constData());
    QCOMPARE(fot::read(original), QByteArray("existing"));
    QCOMPARE(p.lines(p.cli({QStringLiteral("list")}).out).size(), 1);

    // The expected new name comes from the same FileJob::keepBothName over the root and "f.txt",
    // and the CLI must choose exactly that name.
    const QString beside = p.path(fileops::FileJob::keepBothName(p.root(), QStringLiteral("f.txt"), false));
    QVERIFY(beside != original);
    r = p.cli({QStringLiteral("restore"), QStringLiteral("--keep-both"), original});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(fot::read(original), QByteArray("existing"));
    // stdout reports the path actually used, as raw bytes followed by a newline.
    QCOMPARE(r.out, "restored as " + core::encodePath(beside) + '\n');
    QCOMPARE(fot::read(beside), QByteArray("trashed"));
    QCOMPARE(p.lines(p.cli({QStringLiteral("list")}).out), QByteArrayList());
}

void TestTrashCli::sizesAndEmpty()
{
    Place p;
    // Folders of several sizes (one with a hard link, counted once) and a plain file.
    QVERIFY(QDir().mkpath(p.path(QStringLiteral("big dir/sub"))) &&
            QDir().mkpath(p.path(QStringLiteral("50% dir"))));
    QVERIFY(fot::write(p.path(QStringLiteral("big dir/a")), QByteArray(100000, 'a')));
    // a2 is a hard link to a inside the same folder, so du counts its 100000 bytes once, and the
    // cached size must agree.
    QVERIFY(::link(core::encodePath(p.path(QStringLiteral("big dir/a"))).constData(),
                   core::encodePath(p.path(QStringLiteral("big dir/sub/a2"))).constData()) == 0);
    QVERIFY(fot::write(p.path(QStringLiteral("50% dir/s")), "s"));
    QVERIFY(fot::write(p.path(QStringLiteral("plain")), QByteArray(9000, 'p')));
    QCOMPARE(p.run(QStringLiteral("trash-put"),
                   {p.path(QStringLiteral("big dir")), p.path(QStringLiteral("50% dir"))})
                 .code,
             0);
    QCOMPARE(p.cli({QStringLiteral("put"), p.path(QStringLiteral("plain"))}).code, 0);

    // The "size" total must equal the sum of du over each item in files, printed as
    // "<bytes>\t<trash path>". directorysizes must hold one line per trashed folder and none for
    // plain files. Each line's size must match du, and its mtime must match the record's
    // modification time in whole seconds from stat -c %Y.
    auto checkSizes = [&](int folders) {
        const Result r = p.cli({QStringLiteral("size")});
        QCOMPARE(r.code, 0);
        qint64 du = 0;
        const QStringList items =
            QDir(p.trash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString &n : items)
            du += duBytes(p, p.trash() + QStringLiteral("/files/") + n);
        QVERIFY2(r.out.contains(QByteArray::number(du) + '\t' + core::encodePath(p.trash()) + '\n'),
                 r.out.constData());
        // Each folder's line agrees with du and with the time of its record.
        const QHash<QByteArray, desktop::TrashSizeCache::Line> lines =
            desktop::TrashSizeCache::parse(fot::read(p.trash() + QStringLiteral("/directorysizes")));
        QCOMPARE(lines.size(), folders);
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            const QString name = core::decodePath(it.key());
            QCOMPARE(it->size, duBytes(p, p.trash() + QStringLiteral("/files/") + name));
            const Result stat = p.run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%Y"),
                                                               p.trash() + QStringLiteral("/info/") + name +
                                                                   QStringLiteral(".trashinfo")});
            QCOMPARE(it->mtime, stat.out.trimmed().toLongLong());
        }
    };
    // Two folders, "big dir" and "50% dir"; "plain" is a file and gets no line.
    checkSizes(2);
    // Delete for good drops the folder's line.
    Result r = p.cli({QStringLiteral("rm"), p.path(QStringLiteral("50% dir"))});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    // Only "big dir" remains as a raw-name key after "50% dir" is deleted for good.
    QCOMPARE(desktop::TrashSizeCache::parse(fot::read(p.trash() + QStringLiteral("/directorysizes"))).keys(),
             QList<QByteArray>{"big dir"});
    checkSizes(1);

    // Emptying by volume is run only when the place is on its own /dev/shm file system.
    if (!p.ownVolume())
        QSKIP("emptying is tried only where it can reach nothing but this test's trash (/dev/shm)");
    // After emptying, trash-list shows nothing for this place, directorysizes is gone and files is
    // empty.
    r = p.cli({QStringLiteral("empty"), QStringLiteral("--volume"), p.root()});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(p.lines(p.run(QStringLiteral("trash-list"), {}).out), QByteArrayList());
    QVERIFY(!fot::exists(p.trash() + QStringLiteral("/directorysizes")));
    QCOMPARE(QDir(p.trash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void TestTrashCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Code 2 marks a malformed command line, and code 1 a well-formed one that fails on the file
    // system.
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("unknown") << QStringList{QStringLiteral("purge")} << 2;
    QTest::newRow("list with an argument") << QStringList{QStringLiteral("list"), QStringLiteral("x")} << 2;
    QTest::newRow("put nothing") << QStringList{QStringLiteral("put")} << 2;
    QTest::newRow("put a missing file")
        << QStringList{QStringLiteral("put"), QStringLiteral("/nonexistent/x")} << 1;
    QTest::newRow("restore nothing") << QStringList{QStringLiteral("restore"), QStringLiteral("--keep-both")}
                                     << 2;
    QTest::newRow("--deleted without a date")
        << QStringList{QStringLiteral("restore"), QStringLiteral("x"), QStringLiteral("--deleted")} << 2;
    QTest::newRow("rm cannot keep both")
        << QStringList{QStringLiteral("rm"), QStringLiteral("--keep-both"), QStringLiteral("x")} << 2;
    QTest::newRow("empty a missing volume")
        << QStringList{QStringLiteral("empty"), QStringLiteral("--volume"), QStringLiteral("/nonexistent")}
        << 1;
    QTest::newRow("empty --volume without DIR")
        << QStringList{QStringLiteral("empty"), QStringLiteral("--volume")} << 2;
}

void TestTrashCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    Place p;
    const Result r = p.cli(args);
    // Every case must explain itself on stderr and print nothing on stdout.
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
    QCOMPARE(r.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestTrashCli)
#include "test_trashcli.moc"
