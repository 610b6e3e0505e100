// The freedesktop.org trash: records other desktops can read, names that never clash,
// restores that never overwrite, and the per-volume trash folders.
#include "desktop/engine/trash.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace desktop;

// Each slot works in a fresh TempTree and gives Trash a folder inside it as its home trash. The
// two volume tests also write under /dev/shm, and they skip when that is not a separate, writable
// file system.
class TestTrash : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test-only locations, so any standard location resolved
    // during these tests does not land in the user's real data folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void recordIsWhatTheDesktopExpects();
    void sameNamesAreNumberedAndRestoreToTheirPlaces();
    void restoreNeverOverwrites();
    void readsRecords_data();
    void readsRecords();
    void otherVolumeUsesItsOwnTrash();
    void plantedLinkIsNotFollowed();
};

void TestTrash::recordIsWhatTheDesktopExpects()
{
    TempTree t;
    // Every odd character here must be percent-encoded in the Path line. The expected value below
    // traces it: space becomes %20, '#' becomes %23, '%' becomes %25, the newline becomes %0A, and
    // é becomes its two UTF-8 bytes %C3%A9.
    const QString name = QStringLiteral("a b#%\n-é.txt");
    QVERIFY(fot::write(t.path(name), "x"));
    const Trash trash(t.path("Trash"));
    QString error;
    // Taken before the move, in whole seconds, so the recorded deletion date must fall between
    // this moment and five seconds later.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const TrashEntry e = trash.moveToTrash(t.path(name), &error);
    // An empty name is how moveToTrash reports failure; the error text is then shown.
    QVERIFY2(!e.name.isEmpty(), qPrintable(error));
    QCOMPARE(e.trashDir, t.path("Trash"));
    QCOMPARE(e.name, name);
    QCOMPARE(fot::read(t.path("Trash/files/") + name), QByteArray("x"));
    QVERIFY(!fot::exists(t.path(name)));

    const QByteArray info = fot::read(t.path("Trash/info/") + name + ".trashinfo");
    // The record must be exactly three newline-ended lines: the group header, Path, and a
    // DeletionDate of the form YYYY-MM-DDThh:mm:ss with no zone and nothing after.
    const QRegularExpression shape(QStringLiteral(
        "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n$"));
    // fromLatin1 maps each byte to one character, so the percent-encoded Path is compared as the
    // ASCII bytes written.
    const QRegularExpressionMatch m = shape.match(QString::fromLatin1(info));
    QVERIFY2(m.hasMatch(), info.constData());
    // The temporary root holds only unreserved characters, so the path is known byte for byte.
    QCOMPARE(m.captured(1), t.root() + QStringLiteral("/a%20b%23%25%0A-%C3%A9.txt"));
    const QDateTime when = QDateTime::fromString(m.captured(2), Qt::ISODate); // local time, no zone
    QVERIFY(when.toSecsSinceEpoch() >= before && when.toSecsSinceEpoch() <= before + 5);
    // The mask 0x0077 covers the group and other bits of QFileDevice::Permissions, so none of the
    // three folders may grant anything beyond the owner.
    for (const QFileInfo &dir :
         {QFileInfo(t.path("Trash")), QFileInfo(t.path("Trash/files")), QFileInfo(t.path("Trash/info"))})
        QCOMPARE(int(dir.permissions() & 0x0077), 0); // private to the user
}

// Three files share the name a.txt. The second and third get a number before the extension, and
// each record keeps its own original path, so each restore puts the right content back.
void TestTrash::sameNamesAreNumberedAndRestoreToTheirPlaces()
{
    TempTree t;
    t.file("one/a.txt", 0, "1");
    t.file("two/a.txt", 0, "2");
    t.file("three/a.txt", 0, "3");
    const Trash trash(t.path("Trash"));
    QStringList names;
    for (const char *dir : {"one", "two", "three"})
        names << trash.moveToTrash(t.path(QLatin1String(dir) + QStringLiteral("/a.txt"))).name;
    QCOMPARE(names, (QStringList{"a.txt", "a.2.txt", "a.3.txt"}));
    const QList<TrashEntry> all = Trash::entries(t.path("Trash"));
    QCOMPARE(all.size(), 3);
    for (const TrashEntry &e : all)
        QVERIFY(Trash::restore(e));
    QCOMPARE(fot::read(t.path("one/a.txt")), QByteArray("1"));
    QCOMPARE(fot::read(t.path("two/a.txt")), QByteArray("2"));
    QCOMPARE(fot::read(t.path("three/a.txt")), QByteArray("3"));
    // Both folders must be empty after the restores, so each restore removes the record as well as
    // the file.
    QCOMPARE(fot::entries(t.path("Trash/files")), QStringList());
    QCOMPARE(fot::entries(t.path("Trash/info")), QStringList());
}

void TestTrash::restoreNeverOverwrites()
{
    TempTree t;
    t.file("d/a.txt", 0, "old");
    const Trash trash(t.path("Trash"));
    // The first file goes to the trash, and a new file then takes its old place, so the restore
    // must refuse and leave the new file, the trashed copy and its record untouched.
    const TrashEntry e = trash.moveToTrash(t.path("d/a.txt"));
    QVERIFY(!e.name.isEmpty());
    t.file("d/a.txt", 0, "new");
    QString error;
    QVERIFY(!Trash::restore(e, &error));
    QVERIFY2(error.contains("already exists"), qPrintable(error));
    QCOMPARE(fot::read(t.path("d/a.txt")), QByteArray("new"));
    QCOMPARE(fot::read(e.filesPath()), QByteArray("old"));
    QVERIFY(fot::exists(e.infoPath()));

    // A folder that has gone meanwhile is made again.
    QVERIFY(QDir(t.path("d")).removeRecursively());
    // The same entry is reused, which only works because the refused restore left its file and
    // record in place.
    QVERIFY(Trash::restore(e, &error));
    QCOMPARE(fot::read(t.path("d/a.txt")), QByteArray("old"));
}

void TestTrash::readsRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected"); // relative to the folder holding the trash; empty: not a record
    QTest::newRow("absolute") << QByteArray(
                                     "[Trash Info]\nPath=/srv/a%20b.txt\nDeletionDate=2024-02-29T23:59:59\n")
                              << QStringLiteral("/srv/a b.txt");
    // A relative Path is resolved against the folder that holds the trash, which here is the
    // TempTree root.
    QTest::newRow("relative to the volume")
        << QByteArray("[Trash Info]\nPath=docs/x%23y\nDeletionDate=2024-01-01T00:00:00\n")
        << QStringLiteral("docs/x#y");
    QTest::newRow("CRLF lines") << QByteArray(
                                       "[Trash Info]\r\nPath=/a\r\nDeletionDate=2024-01-01T00:00:00\r\n")
                                << QStringLiteral("/a");
    // Without the [Trash Info] header or a Path line, readInfo returns false.
    QTest::newRow("no group") << QByteArray("Path=/a\n") << QString();
    QTest::newRow("no path") << QByteArray("[Trash Info]\nDeletionDate=2024-01-01T00:00:00\n") << QString();
}

void TestTrash::readsRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    TempTree t;
    // Laid out like a per-volume trash folder under the temporary root. readInfo takes the trash
    // folder and the name without ".trashinfo".
    t.file(".Trash-1000/info/x.trashinfo", 0, record);
    TrashEntry e;
    const bool ok = Trash::readInfo(t.path(".Trash-1000"), QStringLiteral("x"), &e);
    QCOMPARE(ok, !expected.isEmpty());
    if (ok)
        QCOMPARE(e.originalPath, expected.startsWith('/') ? expected : t.path(expected));
}

void TestTrash::otherVolumeUsesItsOwnTrash()
{
    TempTree t;
    struct stat a, b;
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(t.root()).constData(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable volume (/dev/shm) on this machine");
    // The state of this folder is remembered so the cleanup below only removes what this test
    // created.
    const QString own = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    const bool existed = fot::exists(own);
    QTemporaryDir dir(QStringLiteral("/dev/shm/qvtrash-XXXXXX"));
    QVERIFY(fot::write(dir.path() + "/f.txt", "f"));
    const Trash trash(t.path("Trash"));
    const TrashEntry e = trash.moveToTrash(dir.path() + "/f.txt");
    QVERIFY(!e.name.isEmpty());
    // Either per-volume form is accepted: .Trash-<uid>, or <uid> inside a shared .Trash at the top
    // of the volume.
    QVERIFY(e.trashDir == own || e.trashDir == QStringLiteral("/dev/shm/.Trash/%1").arg(::getuid()));
    // Relative to the volume's top folder, so it stays right wherever the volume is mounted.
    QVERIFY(
        fot::read(e.infoPath()).contains("\nPath=" + QFileInfo(dir.path()).fileName().toUtf8() + "/f.txt\n"));
    // Nothing went to the home trash given to Trash.
    QVERIFY(!fot::exists(t.path("Trash/files/f.txt")));
    QCOMPARE(Trash::entries(e.trashDir).size() >= 1, true);
    QVERIFY(Trash::restore(e));
    QCOMPARE(fot::read(dir.path() + "/f.txt"), QByteArray("f"));
    // rmdir removes only empty folders, so anything else left there stays.
    if (!existed) {
        ::rmdir(QFile::encodeName(own + "/files").constData());
        ::rmdir(QFile::encodeName(own + "/info").constData());
        ::rmdir(QFile::encodeName(own).constData());
    }
}

// Skips when a trash folder already exists on /dev/shm, since the link could not be planted there.
void TestTrash::plantedLinkIsNotFollowed()
{
    TempTree t;
    struct stat a, b;
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(t.root()).constData(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable volume (/dev/shm) on this machine");
    const QByteArray own = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid()).toUtf8();
    if (fot::exists(QString::fromUtf8(own)) || fot::exists(QStringLiteral("/dev/shm/.Trash")))
        QSKIP("the volume already has a trash folder");
    // Someone else's link where our trash folder would be: it must not redirect our files.
    t.dir("elsewhere");
    QVERIFY(::symlink(QFile::encodeName(t.path("elsewhere")).constData(), own.constData()) == 0);
    QTemporaryDir dir(QStringLiteral("/dev/shm/qvtrash-XXXXXX"));
    QVERIFY(fot::write(dir.path() + "/f.txt", "f"));
    QString error;
    const TrashEntry e = Trash(t.path("Trash")).moveToTrash(dir.path() + "/f.txt", &error);
    ::unlink(own.constData());
    QVERIFY(e.name.isEmpty());
    QVERIFY2(error.contains("no trash"), qPrintable(error));
    QCOMPARE(fot::read(dir.path() + "/f.txt"), QByteArray("f"));
    // The link's target stays empty, so nothing was written through the link.
    QCOMPARE(fot::entries(t.path("elsewhere")), QStringList());
}

QTEST_APPLESS_MAIN(TestTrash)
#include "test_trash.moc"
