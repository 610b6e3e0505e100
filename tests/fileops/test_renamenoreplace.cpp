// The one rename that never replaces, at each of its stages, on real files: the atomic
// rename, its link-then-unlink fallback and the check-then-rename fallback for file systems
// that refuse hard links (folders always take that path).
#include "core/fs/renamenoreplace.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using core::RenameStage;

Q_DECLARE_METATYPE(core::RenameStage)

class TestRenameNoReplace : public QObject
{
    Q_OBJECT
private slots:
    void eachStage_data();
    void eachStage();
    void otherVolumeStaysAnError_data();
    void otherVolumeStaysAnError();
};

void TestRenameNoReplace::eachStage_data()
{
    QTest::addColumn<RenameStage>("stage");
    QTest::addColumn<QString>("kind"); // what the source is
    QTest::addColumn<bool>("taken");   // the target exists
    const struct
    {
        const char *name;
        RenameStage stage;
    } stages[] = {{"atomic", RenameStage::Atomic},
                  {"link", RenameStage::LinkThenUnlink},
                  {"check", RenameStage::CheckThenRename}};
    for (const auto &s : stages)
        for (const char *kind : {"file", "folder", "link"})
            for (bool taken : {false, true})
                QTest::addRow("%s, %s, %s", s.name, kind, taken ? "taken" : "free")
                    << s.stage << kind << taken;
}

void TestRenameNoReplace::eachStage()
{
    QFETCH(RenameStage, stage);
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    TempTree t;
    // A name that is not UTF-8 goes through byte for byte.
    const QString from = t.path(core::decodePath(QByteArray("src-\xff")));
    const QString to = t.path("dst");
    // The temporary folder's own removal leaves names that are not UTF-8 behind.
    const auto removeOdd = qScopeGuard([&] {
        ::unlink(core::encodePath(from + "/inner").constData());
        ::rmdir(core::encodePath(from).constData());
        ::unlink(core::encodePath(from).constData());
    });
    if (kind == "file") {
        QVERIFY(fot::write(from, "source"));
    } else if (kind == "folder") {
        QVERIFY(::mkdir(core::encodePath(from).constData(), 0700) == 0);
        QVERIFY(fot::write(from + "/inner", "inner"));
    } else {
        QVERIFY(::symlink("nowhere", core::encodePath(from).constData()) == 0);
    }
    if (taken)
        QVERIFY(fot::write(to, "target"));
    const struct stat before = fot::info(from);

    const int e = core::renameNoReplace(core::encodePath(from), core::encodePath(to), stage);
    if (taken) {
        QCOMPARE(e, EEXIST);
        QCOMPARE(fot::read(to), QByteArray("target"));
        QCOMPARE(fot::info(from).st_ino, before.st_ino);
        QCOMPARE(fot::info(from).st_nlink, before.st_nlink); // no second name was left behind
        return;
    }
    QCOMPARE(e, 0);
    QVERIFY(!fot::exists(from));
    const struct stat after = fot::info(to);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, before.st_nlink);
    if (kind == "file")
        QCOMPARE(fot::read(to), QByteArray("source"));
    else if (kind == "folder")
        QCOMPARE(fot::read(to + "/inner"), QByteArray("inner"));
}

void TestRenameNoReplace::otherVolumeStaysAnError_data()
{
    QTest::addColumn<RenameStage>("stage");
    QTest::newRow("atomic") << RenameStage::Atomic;
    QTest::newRow("link") << RenameStage::LinkThenUnlink;
    QTest::newRow("check") << RenameStage::CheckThenRename;
}

void TestRenameNoReplace::otherVolumeStaysAnError()
{
    QFETCH(RenameStage, stage);
    // The caller copies across volumes; no stage may hide that as another error.
    TempTree t;
    QTemporaryDir other(QStringLiteral("/dev/shm/qv-rename-XXXXXX"));
    if (!other.isValid() || fot::info(other.path()).st_dev == fot::info(t.root()).st_dev)
        QSKIP("no second volume to write to");
    QVERIFY(fot::write(t.path("a"), "a"));
    const QByteArray to = core::encodePath(other.path() + "/a");
    QCOMPARE(core::renameNoReplace(core::encodePath(t.path("a")), to, stage), EXDEV);
    QCOMPARE(fot::read(t.path("a")), QByteArray("a"));
    QVERIFY(!fot::exists(other.path() + "/a"));
}

QTEST_APPLESS_MAIN(TestRenameNoReplace)
#include "test_renamenoreplace.moc"
