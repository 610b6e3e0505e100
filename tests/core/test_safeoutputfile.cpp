// Writing a file safely into place: private while written, the final permissions of cp, and
// no temporary and no damage to an existing target whichever way the write ends.
#include "core/fs/pathcodec.h"
#include "core/fs/safeoutputfile.h"
#include "filesizelimit.h"
#include "tempfixture.h"

#include <QtTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using core::SafeOutputFile;

namespace {

QByteArray readAll(const QString &path)
{
    // The path is opened by its bytes, so names that are not UTF-8 are reached as well.
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    // "<missing>" can never be mistaken for the content of an empty file.
    if (fd < 0)
        return "<missing>";
    QFile f;
    // AutoCloseHandle passes the descriptor to QFile, which closes it; if QFile cannot take it,
    // the result is empty.
    return f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? f.readAll() : QByteArray();
}

// Every name in a folder, bytes decoded losslessly (QDir leaves out names that are not UTF-8).
QStringList entries(const QString &folder)
{
    QStringList names;
    // A folder that cannot be opened yields an empty list.
    if (DIR *d = ::opendir(core::encodePath(folder).constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names << core::decodePath(name);
        }
        ::closedir(d);
    }
    // Sorting lets results be compared with the sorted literal lists in the tests.
    names.sort();
    return names;
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat gives a link's own mode; the 07777 mask keeps the permission bits plus set-user-ID,
    // set-group-ID and sticky, and a missing path gives -1.
    return ::lstat(core::encodePath(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets the umask for one scope.
struct UmaskScope
{
    // umask sets the mask for the whole process and returns the previous one, which the destructor
    // puts back.
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

} // namespace

class TestSafeOutputFile : public QObject
{
    Q_OBJECT

private slots:
    // The final mode is the source mode without the umask and without set-user-ID; with no source
    // it is 0666 without the umask. For example, 0666 with 022 gives 0644, 0755 with 027 gives
    // 0750, and 04755 with 022 gives 0755.
    void permissions_data()
    {
        QTest::addColumn<int>("sourceMode"); // -1: an output without a source
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("finalMode");
        QTest::newRow("private source stays private") << 0600 << 022 << 0600;
        QTest::newRow("0644 source, umask 022") << 0644 << 022 << 0644;
        QTest::newRow("0666 source, umask 022") << 0666 << 022 << 0644;
        QTest::newRow("0755 source, umask 027") << 0755 << 027 << 0750;
        QTest::newRow("0644 source, umask 077") << 0644 << 077 << 0600;
        QTest::newRow("0440 source, umask 002") << 0440 << 002 << 0440;
        QTest::newRow("set-user-ID is not passed on") << 04755 << 022 << 0755;
        QTest::newRow("no source, umask 022") << -1 << 022 << 0644;
        QTest::newRow("no source, umask 002") << -1 << 002 << 0664;
    }

    void permissions()
    {
        QFETCH(int, sourceMode);
        QFETCH(int, umask);
        QFETCH(int, finalMode);
        UmaskScope mask{mode_t(umask)};
        // currentUmask must report the mask just set by the scope.
        QCOMPARE(int(core::currentUmask()), umask);
        TempTree t;
        // An older world-readable file of the name must not lend its mode to the new data.
        const QString target = t.file(QStringLiteral("out.txt"), 0, "old");
        // A 0666 old target shows that the final mode comes from the source and umask, never from
        // the file being replaced.
        QVERIFY(TempTree::chmod(target, 0666));
        SafeOutputFile out(target);
        if (sourceMode >= 0)
            out.setPermissions(mode_t(sourceMode));
        QVERIFY(out.open());
        QVERIFY(out.write("secret", 6));
        // While it is written nobody else can read it.
        QCOMPARE(modeOf(out.temporaryPath()), 0600);
        QVERIFY(out.commit());
        QCOMPARE(modeOf(target), finalMode);
        QCOMPARE(readAll(target), QByteArray("secret"));
    }

    void commitReplacesAndLeavesNoTemporary()
    {
        TempTree t;
        const QByteArray data(300000, 'd');
        const QString target = t.file(QStringLiteral("f.bin"), 0, "previous");
        // A link of the target's name is replaced itself; what it pointed to stays.
        const QString pointee = t.file(QStringLiteral("pointee"), 0, "kept");
        QVERIFY(QFile::link(pointee, t.path(QStringLiteral("link"))));
        // The three targets are an existing file, a symbolic link and a name not yet present.
        for (const QString &name : {target, t.path(QStringLiteral("link")), t.path(QStringLiteral("new"))}) {
            SafeOutputFile out(name);
            QVERIFY(out.open());
            const QString temp = out.temporaryPath();
            // The temporary lives in the target's own folder under a dot name.
            QCOMPARE(QFileInfo(temp).absolutePath(), t.root());
            QVERIFY(QFileInfo(temp).fileName().startsWith(QLatin1Char('.')));
            QVERIFY(out.write(data.constData(), data.size()));
            QVERIFY(out.commit());
            QVERIFY(!QFileInfo::exists(temp));
            // After commit the temporary is gone and its path is cleared.
            QVERIFY(out.temporaryPath().isEmpty());
            QVERIFY(!QFileInfo(name).isSymLink());
            QCOMPARE(readAll(name), data);
        }
        QCOMPARE(readAll(pointee), QByteArray("kept"));
        // Exactly four names remain, so no dot temporary was left behind by any of the three
        // commits.
        QCOMPARE(entries(t.root()), (QStringList{QStringLiteral("f.bin"), QStringLiteral("link"),
                                                 QStringLiteral("new"), QStringLiteral("pointee")}));
    }

    void nameThatIsNotUtf8()
    {
        TempTree t;
        // The name is built from bytes and then decoded, so the QString stands for "\xff\xfe" and
        // not for U+FFFD.
        const QString target = core::decodePath(core::encodePath(t.root()) + "/bad\xff\xfe.txt");
        SafeOutputFile out(target);
        QVERIFY(out.open());
        QVERIFY(out.write("x", 1));
        QVERIFY(out.commit());
        // The only name present decodes to the target's file name, so the file was made under the
        // exact bytes.
        QCOMPARE(entries(t.root()), QStringList{QFileInfo(target).fileName()});
        QCOMPARE(readAll(target), QByteArray("x"));
        // QTemporaryDir cannot remove such a name.
        QVERIFY(::unlink(core::encodePath(target).constData()) == 0);
    }

    // Every way of not committing leaves the target as it was and no temporary behind.
    void failuresKeepTheTarget_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("abort") << "abort";
        QTest::newRow("destroyed without commit") << "destroy";
        QTest::newRow("disk full while writing") << "fsize";
        QTest::newRow("target became a folder") << "rename";
        QTest::newRow("folder not writable") << "readonly";
    }

    void failuresKeepTheTarget()
    {
        QFETCH(QString, how);
        if (how == QLatin1String("readonly") && ::geteuid() == 0)
            QSKIP("permissions do not bind root");
        TempTree t;
        const QString target = t.file(QStringLiteral("d/report.csv"), 0, "previous");
        const QString folder = t.path(QStringLiteral("d"));
        // The folder is made read-only before open, so creating the temporary is refused.
        if (how == QLatin1String("readonly"))
            QVERIFY(TempTree::chmod(folder, 0555));
        {
            // In the rename case the output is d/sub, which does not exist when opened; a folder
            // with a file is made there before commit.
            SafeOutputFile out(how == QLatin1String("rename") ? t.path(QStringLiteral("d/sub")) : target);
            if (how == QLatin1String("readonly")) {
                QVERIFY(!out.open());
                QCOMPARE(out.error(), EACCES);
                QCOMPARE(out.failedStep(), SafeOutputFile::Step::Create);
                // Write permission is restored at once so the folder and its content can be
                // checked and removed.
                TempTree::chmod(folder, 0755);
            } else {
                QVERIFY(out.open());
                QVERIFY(QFileInfo::exists(out.temporaryPath()));
            }
            if (how == QLatin1String("abort")) {
                QVERIFY(out.write("new", 3));
                out.abort();
            } else if (how == QLatin1String("fsize")) {
                // A small file size limit fails the write part way, as a full disk would.
                FileSizeLimit limit(4096);
                QVERIFY(limit.isSet());
                const QByteArray data(100000, 'n');
                const bool wrote = out.write(data.constData(), data.size());
                // The limit is lifted before the checks, so commit and the cleanup run without it.
                limit.lift();
                QVERIFY(!wrote);
                QCOMPARE(out.error(), EFBIG);
                QCOMPARE(out.failedStep(), SafeOutputFile::Step::Write);
                // After a failed write, commit must refuse rather than put partial data in place.
                QVERIFY(!out.commit());
            } else if (how == QLatin1String("rename")) {
                t.file(QStringLiteral("d/sub/inside"), 0, "x");
                QVERIFY(out.write("new", 3));
                QVERIFY(!out.commit());
                QCOMPARE(out.failedStep(), SafeOutputFile::Step::Rename);
            } else if (how == QLatin1String("destroy")) {
                QVERIFY(out.write("new", 3));
            }
            // Every case except destroy has already discarded the temporary; destroy leaves it to
            // the destructor, which the entries check after the scope confirms.
            if (how != QLatin1String("destroy"))
                QVERIFY(out.temporaryPath().isEmpty());
        }
        // In the rename case the target was never the output, yet it must still hold its old
        // content.
        QCOMPARE(readAll(target), QByteArray("previous"));
        QStringList left = entries(folder);
        // "sub" exists only in the rename case and is left out so one expected list fits every
        // case.
        left.removeAll(QStringLiteral("sub"));
        QCOMPARE(left, QStringList{QStringLiteral("report.csv")});
    }

    void syncFolder()
    {
        TempTree t;
        // syncFolder succeeds on an existing folder and fails on a missing one.
        QVERIFY(core::syncFolder(t.root()));
        QVERIFY(!core::syncFolder(t.path(QStringLiteral("missing"))));
    }
};

QTEST_APPLESS_MAIN(TestSafeOutputFile)
#include "test_safeoutputfile.moc"
