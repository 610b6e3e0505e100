// The trash as a place: which trash folders may be listed, strict reading of records, the
// listing with its leftovers counted, and directorysizes agreeing with du.
#include "core/fs/pathparts.h"
#include "core/text/percentencoding.h"
#include "desktop/engine/trash.h"
#include "desktop/engine/trashplace.h"
#include "fileops/engine/trashoperation.h"
#include "fileopstest.h"
#include "tempfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace desktop;

namespace {

// Builds one line in the layout of /proc/self/mountinfo: mount id, parent id 1, device 8:1, root
// "/", the mount point as bytes from core::encodePath, options "rw", the "-" separator, the file
// system type, source /dev/x and super options "rw". For example, mountLine(21, "/t/vol", "ext4")
// gives "21 1 8:1 / /t/vol rw - ext4 /dev/x rw\n". Spaces in the mount point are not escaped here,
// so callers whose paths hold a space write their lines by hand.
QByteArray mountLine(int id, const QString &mountPoint, const char *type)
{
    return QByteArray::number(id) + " 1 8:1 / " + core::encodePath(mountPoint) + " rw - " + type +
           " /dev/x rw\n";
}

// Makes the two subfolders a trash needs. The && stops at the first failure, so info is not
// attempted when files could not be made, and the result is false either way.
bool makeTrash(const QString &path)
{
    return QDir().mkpath(path + QStringLiteral("/files")) && QDir().mkpath(path + QStringLiteral("/info"));
}

// Runs a program and waits up to 30 seconds for it to finish. A timeout or a non-zero exit gives
// the marker "<failed>" instead of the output, so a caller that reads a number from it gets 0 and
// its comparison fails.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "<failed>";
    return p.readAllStandardOutput();
}

// du -B1 -s prints "<bytes>\t<path>\n", so field 0 of the tab split is the space on disk in bytes,
// counted by blocks, with a hard link counted once within the one run. When run() fails,
// "<failed>" has no tab and toLongLong turns it into 0.
qint64 duBytes(const QString &path)
{
    return run(QStringLiteral("du"), {QStringLiteral("-B1"), QStringLiteral("-s"), path})
        .split('\t')
        .value(0)
        .toLongLong();
}

} // namespace

// Each private slot is one QtTest case, and every slot ending in _data supplies the rows for the
// slot of the same name without it.
class TestTrashPlace : public QObject
{
    Q_OBJECT
private slots:
    void trashFolderRules_data();
    void trashFolderRules();
    void parsesRecords_data();
    void parsesRecords();
    void dateSkippedBySummerTime();
    void listingCountsLeftovers();
    void directorySizesMatchDu();
    void restoreRecreatesFoldersAndKeepsDamagedItems();
    void restoreNeverReplaces_data();
    void restoreNeverReplaces();
    void restoreAcrossVolumes();
    void restoreKeepsItemsTheVolumeCannotTake_data();
    void restoreKeepsItemsTheVolumeCannotTake();
    void deleteForGood();
    void emptyOneVolumeOrAll();
    void agreesWithTrashCli();
};

// Each value picks how trashFolderRules builds the volume's trash and which file system type it
// writes into that volume's mount line.
enum Recipe {
    OwnTrash,
    SharedTrash,
    LinkedShared,
    SharedNotSticky,
    OtherOwner,
    LinkedOwn,
    LinkedInfo,
    PseudoFs,
    RamFs
};
// Registers the enum so QTest::addColumn<Recipe> and QFETCH can store it in a row.
Q_DECLARE_METATYPE(Recipe)

void TestTrashPlace::trashFolderRules_data()
{
    QTest::addColumn<Recipe>("recipe");
    QTest::addColumn<QString>("expected"); // the volume's trash listed, relative to it; empty: none
    // %1 is filled with the uid the trash is named for, so with uid 1000 this row expects
    // "vol/.Trash-1000".
    QTest::newRow("own .Trash-uid") << OwnTrash << QStringLiteral(".Trash-%1");
    QTest::newRow("sticky shared .Trash") << SharedTrash << QStringLiteral(".Trash/%1");
    // Every row with an empty expectation asserts that only the home trash is listed for that
    // recipe.
    QTest::newRow("linked .Trash") << LinkedShared << QString();
    QTest::newRow(".Trash without sticky bit") << SharedNotSticky << QString();
    QTest::newRow("other owner") << OtherOwner << QString();
    QTest::newRow("linked .Trash-uid") << LinkedOwn << QString();
    QTest::newRow("info is a link") << LinkedInfo << QString();
    QTest::newRow("pseudo file system") << PseudoFs << QString();
    // A tmpfs mounted at the volume is still expected to be listed, unlike the proc type in the
    // row above.
    QTest::newRow("tmpfs outside the usual places") << RamFs << QStringLiteral(".Trash-%1");
}

// Builds a home trash at data/Trash and a volume folder "vol" whose trash is laid out by the
// recipe. It then passes a hand-written mount table to TrashDirectories::list and checks the
// listed trash paths in order, their top folders, and that nothing was created on a mount without
// a trash.
void TestTrashPlace::trashFolderRules()
{
    QFETCH(Recipe, recipe);
    QFETCH(QString, expected);
    TempTree t;
    const uid_t me = ::getuid();
    const uid_t asked = recipe == OtherOwner ? me + 1 : me; // a trash named for them but ours
    // For OtherOwner the folder is named .Trash-(me+1) but still created by this process, so its
    // owner differs from the uid asked for.
    const QString uid = QString::number(asked);
    const QString vol = t.path(QStringLiteral("vol"));
    const QString elsewhere = t.path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(vol) && QDir().mkpath(elsewhere));
    // The home trash exists in every row, so only the listing rules decide whether it appears.
    QVERIFY(makeTrash(t.path(QStringLiteral("data/Trash"))));
    switch (recipe) {
    case OwnTrash:
    case OtherOwner:
    case PseudoFs:
    case RamFs:
        QVERIFY(makeTrash(vol + QStringLiteral("/.Trash-") + uid));
        break;
    case SharedTrash:
    case SharedNotSticky:
        QVERIFY(makeTrash(vol + QStringLiteral("/.Trash/") + uid));
        // 01777 is rwx for all plus the sticky bit; 0777 has no sticky bit, and the
        // SharedNotSticky row expects that trash not to be listed.
        QVERIFY(::chmod(core::encodePath(vol + QStringLiteral("/.Trash")).constData(),
                        recipe == SharedTrash ? 01777 : 0777) == 0);
        break;
    case LinkedShared:
        // A real sticky shared folder lives elsewhere, and vol/.Trash is only a symbolic link to
        // it.
        QVERIFY(makeTrash(elsewhere + QStringLiteral("/shared/") + uid));
        QVERIFY(::chmod(core::encodePath(elsewhere + QStringLiteral("/shared")).constData(), 01777) == 0);
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/shared"), vol + QStringLiteral("/.Trash")));
        break;
    case LinkedOwn:
        QVERIFY(makeTrash(elsewhere + QStringLiteral("/own")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/own"), vol + QStringLiteral("/.Trash-") + uid));
        break;
    case LinkedInfo:
        // files is a real folder, while info is a link to a folder outside the volume.
        QVERIFY(QDir().mkpath(vol + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files")));
        QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/info")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/info"),
                            vol + QStringLiteral("/.Trash-") + uid + QStringLiteral("/info")));
        break;
    }
    // Three mounts: "/" as ext4, the volume with a type chosen by recipe (proc, tmpfs or ext4),
    // and an ext4 mount "empty" that holds no trash at all. The table is only text, so the order
    // of creating the folders does not matter.
    const QByteArray table = mountLine(20, QStringLiteral("/"), "ext4") +
                             mountLine(21, vol,
                                       recipe == PseudoFs ? "proc"
                                       : recipe == RamFs  ? "tmpfs"
                                                          : "ext4") +
                             mountLine(22, t.path(QStringLiteral("empty")), "ext4");
    QVERIFY(QDir().mkpath(t.path(QStringLiteral("empty"))));

    // The arguments are the home trash path as encoded bytes, the mount table text, and the uid
    // whose trashes are wanted.
    const QList<TrashFolder> found =
        TrashDirectories::list(core::encodePath(t.path(QStringLiteral("data/Trash"))), table, asked);
    QStringList paths;
    for (const TrashFolder &f : found)
        paths << core::decodePath(f.path);
    // QCOMPARE on string lists is order-sensitive, so this also requires the home trash to come
    // before the volume's.
    QStringList want;
    if (recipe != OtherOwner) // the home trash is ours, so another user never sees it either
        want << t.path(QStringLiteral("data/Trash"));
    if (!expected.isEmpty())
        want << vol + QLatin1Char('/') + expected.arg(uid);
    QCOMPARE(paths, want);
    // The home trash's top folder is data, the parent of data/Trash, while the volume trash's top
    // folder is the mount point vol.
    for (const TrashFolder &f : found)
        QCOMPARE(core::decodePath(f.topDir), f.home ? t.path(QStringLiteral("data")) : vol);
    // Listing never creates anything.
    QCOMPARE(QDir(t.path(QStringLiteral("empty")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// Each row gives the raw record, the top folder that relative paths are joined to, the expected
// path (empty meaning damaged) and whether a valid deletion date is expected.
void TestTrashPlace::parsesRecords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("topDir");
    QTest::addColumn<QByteArray>("path"); // empty: damaged
    QTest::addColumn<bool>("dated");
    // 2024-02-29 is a leap day and therefore valid; the "bad date" row uses 2023-02-29, which does
    // not exist.
    const QByteArray date = "DeletionDate=2024-02-29T23:59:58\n";
    // The Path value is percent-decoded: %20, %23, %25 and %3B become space, "#", "%" and ";".
    QTest::newRow("absolute") << "[Trash Info]\nPath=/home/u/a%20b%23%25%3B\n" + date << QByteArray("/mnt/v")
                              << QByteArray("/home/u/a b#%;") << true;
    // A relative Path is joined to the top folder, so "dir/%C3%A9" under /mnt/v becomes
    // /mnt/v/dir/ followed by the bytes C3 A9.
    QTest::newRow("relative in a volume's trash")
        << "[Trash Info]\nPath=dir/%C3%A9\n" + date << QByteArray("/mnt/v")
        << QByteArray("/mnt/v/dir/\xc3\xa9") << true;
    // Decoded bytes that are not valid UTF-8 are expected unchanged, as raw bytes.
    QTest::newRow("bytes that are not UTF-8")
        << "[Trash Info]\nPath=/t/%FF%FEx\n" + date << QByteArray("/") << QByteArray("/t/\xff\xfex") << true;
    QTest::newRow("CRLF") << QByteArray("[Trash Info]\r\nPath=/a\r\nDeletionDate=2024-02-29T23:59:58\r\n")
                          << QByteArray("/") << QByteArray("/a") << true;
    QTest::newRow("bad date") << QByteArray("[Trash Info]\nPath=/a\nDeletionDate=2023-02-29T10:00:00\n")
                              << QByteArray("/") << QByteArray("/a") << false;
    // A date carrying a zone letter is expected to be invalid while the path is still read.
    QTest::newRow("date with a zone")
        << QByteArray("[Trash Info]\nPath=/a\nDeletionDate=2024-01-01T10:00:00Z\n") << QByteArray("/")
        << QByteArray("/a") << false;
    // Both a plain ".." and an encoded %2E%2E are expected to make the record damaged, so the
    // check must happen after decoding.
    QTest::newRow("relative ..") << "[Trash Info]\nPath=../x\n" + date << QByteArray("/mnt/v") << QByteArray()
                                 << true;
    QTest::newRow("encoded .. inside")
        << "[Trash Info]\nPath=/a/%2E%2E/etc/x\n" + date << QByteArray("/") << QByteArray() << true;
    // Without the header as the first line the record is damaged, and these rows also expect no
    // date.
    QTest::newRow("no header") << "Path=/a\n" + date << QByteArray("/") << QByteArray() << false;
    QTest::newRow("header not first")
        << "Path=/a\n[Trash Info]\nPath=/b\n" + date << QByteArray("/") << QByteArray() << false;
    QTest::newRow("empty Path") << "[Trash Info]\nPath=\n" + date << QByteArray("/") << QByteArray() << true;
    QTest::newRow("no Path") << "[Trash Info]\n" + date << QByteArray("/") << QByteArray() << true;
    // A duplicate key makes the record damaged rather than picking one of the two values.
    QTest::newRow("two Paths") << "[Trash Info]\nPath=/a\nPath=/b\n" + date << QByteArray("/") << QByteArray()
                               << true;
    QTest::newRow("bad escape") << "[Trash Info]\nPath=/a%zz\n" + date << QByteArray("/") << QByteArray()
                                << true;
    // %00 decoding to a NUL byte is treated like a malformed escape: the path is rejected.
    QTest::newRow("NUL byte") << "[Trash Info]\nPath=/a%00b\n" + date << QByteArray("/") << QByteArray()
                              << true;
}

// Parses each row's text against its top folder and checks the path, the damaged flag and the
// date.
void TestTrashPlace::parsesRecords()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, topDir);
    QFETCH(QByteArray, path);
    QFETCH(bool, dated);
    const TrashInfo info = parseTrashInfo(text, topDir);
    QCOMPARE(info.path, path);
    // Damaged is expected exactly when the expected path is empty.
    QCOMPARE(info.damaged, path.isEmpty());
    // Date validity is not checked for damaged rows that expect no date. For "no header" (damaged,
    // undated) the check is skipped, while for "relative .." (damaged, dated) the date must still
    // be valid.
    if (!info.damaged || dated)
        QCOMPARE(info.deletionDate.isValid(), dated);
    // Every dated row uses the same instant, printed in ISO form without a zone.
    if (dated)
        QCOMPARE(info.deletionDate.toString(Qt::ISODate), QStringLiteral("2024-02-29T23:59:58"));
}

void TestTrashPlace::dateSkippedBySummerTime()
{
    // A zone whose clocks go from 02:00 to 03:00 on the last Sunday of March, given by rule so
    // that no zone files are needed.
    const QByteArray oldTz = qgetenv("TZ");
    // Tracks whether TZ was set at all, so restoring tells an unset variable apart from an empty
    // one.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // tzset is needed after changing TZ so the C library reads the new zone before parsing.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();
    // 02:30 on 2024-03-31 falls inside the hour skipped by this zone's rule, while 03:30 exists.
    const TrashInfo info = parseTrashInfo("[Trash Info]\nPath=/a\nDeletionDate=2024-03-31T02:30:00\n", "/");
    const TrashInfo after = parseTrashInfo("[Trash Info]\nPath=/a\nDeletionDate=2024-03-31T03:30:00\n", "/");
    // The zone is restored before any comparison, because a failing QCOMPARE returns early and
    // would otherwise leave TZ changed for later tests.
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    ::tzset();
    // Shown as written, as trash-list shows it, and in order with its neighbours.
    QCOMPARE(trashListDate(info.deletionDate), QStringLiteral("2024-03-31 02:30:00"));
    // The nonexistent 02:30 must not sort after the real 03:30 of the same night.
    QVERIFY(info.deletionDate <= after.deletionDate);
}

// Sets up one matched item, one damaged record with a folder, a record whose item is gone, and two
// files with no record. It expects two listed items, one record without an item and two items
// without a record.
void TestTrashPlace::listingCountsLeftovers()
{
    TempTree t;
    const QString trash = t.path(QStringLiteral("Trash"));
    QVERIFY(makeTrash(trash));
    const QByteArray date = "DeletionDate=2024-01-02T03:04:05\n";
    QVERIFY(fot::write(trash + "/files/a.txt", "x"));
    QVERIFY(fot::write(trash + "/info/a.txt.trashinfo", "[Trash Info]\nPath=a%20b.txt\n" + date));
    QVERIFY(QDir().mkpath(trash + "/files/bad"));
    QVERIFY(fot::write(trash + "/info/bad.trashinfo", "[Trash Info]\nPath=../../etc/x\n" + date));
    QVERIFY(fot::write(trash + "/info/gone.trashinfo", "[Trash Info]\nPath=/gone\n" + date));
    QVERIFY(fot::write(trash + "/files/stray", "y"));
    QVERIFY(fot::write(trash + "/files/stray2", "y"));

    // The TrashFolder fields are the trash path, the top folder "/top" and false for not home; the
    // relative "a%20b.txt" therefore resolves to "/top/a b.txt".
    TrashListing job({TrashFolder{core::encodePath(trash), "/top", false}});
    QCOMPARE(job.run(), core::Job::Finished);
    QList<TrashItem> items = job.items();
    // Sorts by name so the asserts do not depend on the listing's order.
    std::sort(items.begin(), items.end(),
              [](const TrashItem &a, const TrashItem &b) { return a.name < b.name; });
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].name, QByteArray("a.txt"));
    QCOMPARE(items[0].originalPath, QByteArray("/top/a b.txt"));
    QVERIFY(items[0].restorable());
    QCOMPARE(items[0].deletionDate.toString(Qt::ISODate), QStringLiteral("2024-01-02T03:04:05"));
    QCOMPARE(items[1].name, QByteArray("bad"));
    QVERIFY(items[1].isDir);
    // A damaged record still lists its item, but the item cannot be restored.
    QVERIFY(!items[1].restorable());
    QCOMPARE(job.recordsWithoutItem(), 1);
    QCOMPARE(job.itemsWithoutRecord(), 2);
}

// Checks that computed folder sizes equal du and that the directorysizes cache keeps exactly one
// line per folder item, with the record's mtime, across a later change.
void TestTrashPlace::directorySizesMatchDu()
{
    TempTree t;
    const QString trash = t.path(QStringLiteral("Trash"));
    QVERIFY(makeTrash(trash));
    const QByteArray record = "[Trash Info]\nPath=/x\nDeletionDate=2024-01-02T03:04:05\n";
    // Names a line must encode; a hard link counted once; a sparse file by its blocks.
    const QStringList names = {QStringLiteral("big dir"), QStringLiteral("50%;#\xe9"),
                               QStringLiteral("gone")};
    for (const QString &n : names) {
        QVERIFY(QDir().mkpath(trash + "/files/" + n + "/sub"));
        QVERIFY(fot::write(trash + "/info/" + n + ".trashinfo", record));
    }
    // The 100000-byte file plus the hard link to it below must be counted once, as du counts it.
    QVERIFY(fot::write(trash + "/files/big dir/a", QByteArray(100000, 'a')));
    QVERIFY(::link(core::encodePath(trash + "/files/big dir/a").constData(),
                   core::encodePath(trash + "/files/big dir/sub/a-again").constData()) == 0);
    QVERIFY(fot::write(trash + "/files/big dir/sub/small", "s"));
    const QString sparse = trash + QStringLiteral("/files/") + names[1] + QStringLiteral("/sparse");
    QVERIFY(fot::write(sparse, "s"));
    // 1 << 24 gives an apparent size of 16777216 bytes, but only the one written block uses space,
    // and du counts blocks.
    QVERIFY(::truncate(core::encodePath(sparse).constData(), 1 << 24) == 0);
    // A plain file gets a size too, but no cache line: checkAgainstDu expects as many lines as
    // folders.
    QVERIFY(fot::write(trash + "/files/plain", QByteArray(5000, 'p')));
    QVERIFY(fot::write(trash + "/info/plain.trashinfo", record));

    // Runs a listing with sizes on, which also writes directorysizes, and maps each decoded item
    // name to its size.
    auto list = [&] {
        TrashListing job({TrashFolder{core::encodePath(trash), "/", false}});
        job.setComputeSizes(true);
        job.run();
        QHash<QString, qint64> sizes;
        for (const TrashItem &i : job.items())
            sizes.insert(core::decodePath(i.name), i.size);
        return sizes;
    };
    // Each given folder must have a line whose size equals du and whose mtime equals the
    // trashinfo's mtime in seconds, read with stat -c %Y; the number of lines must equal the
    // number of folders.
    auto checkAgainstDu = [&](const QStringList &dirs) {
        const QHash<QByteArray, TrashSizeCache::Line> lines =
            TrashSizeCache::parse(fot::read(trash + QStringLiteral("/directorysizes")));
        QCOMPARE(lines.size(), dirs.size());
        for (const QString &n : dirs) {
            // Lines are keyed by the name's encoded bytes, not by the decoded text.
            const TrashSizeCache::Line l = lines.value(core::encodePath(n));
            QCOMPARE(l.size, duBytes(trash + "/files/" + n));
            const QByteArray mtime = run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%Y"),
                                                                  trash + "/info/" + n + ".trashinfo"});
            QCOMPARE(l.mtime, mtime.trimmed().toLongLong());
        }
    };

    QHash<QString, qint64> sizes = list();
    QCOMPARE(sizes.value(QStringLiteral("big dir")), duBytes(trash + QStringLiteral("/files/big dir")));
    QCOMPARE(sizes.value(QStringLiteral("plain")), duBytes(trash + QStringLiteral("/files/plain")));
    checkAgainstDu(names);
    // One line per folder, the name percent-encoded, so a line never breaks on a space.
    const QByteArray text = fot::read(trash + QStringLiteral("/directorysizes"));
    // "50%;#é" encodes to "50%25%3B%23%C3%A9", with é as UTF-8 C3 A9, and "big dir" to
    // "big%20dir"; each name follows a space and ends the line.
    QVERIFY2(text.contains(" 50%25%3B%23%C3%A9\n") && text.contains(" big%20dir\n"), text.constData());

    // A folder that grew behind a newer record is measured again; a folder gone is dropped.
    QVERIFY(fot::write(trash + "/files/big dir/more", QByteArray(300000, 'm')));
    // The record's mtime now differs from the one cached for "big dir", which makes its line stale
    // so it is measured again, including the new 300000 bytes.
    QVERIFY(TempTree::setMTime(trash + "/info/big dir.trashinfo", QDateTime::currentSecsSinceEpoch() - 100));
    // Removing both the folder and its record of "gone" must drop its cache line, leaving two.
    QVERIFY(removeTreeAt(core::encodePath(trash + "/files/gone")));
    QVERIFY(QFile::remove(trash + "/info/gone.trashinfo"));
    sizes = list();
    QCOMPARE(sizes.value(QStringLiteral("big dir")), duBytes(trash + QStringLiteral("/files/big dir")));
    checkAgainstDu({names[0], names[1]});
    // 0x0077 masks the group and other bits of QFile::Permissions, so the cache must be readable
    // and writable only by its owner.
    QCOMPARE(int(QFileInfo(trash + QStringLiteral("/directorysizes")).permissions() & 0x0077), 0);
}

namespace {

// A trash folder with one item per (name, original path, content); folders when content is empty.
struct TrashFixture
{
    // Root of the trash; files and info lie below it.
    QString trash;
    // Creates the files and info subfolders as soon as the fixture is made.
    explicit TrashFixture(const QString &dir) : trash(dir) { QVERIFY(makeTrash(trash)); }
    // An empty content makes a folder holding an empty "inner" folder, so this helper cannot make
    // an empty file. The record's Path is percent-encoded with "/" left as is, and the date is
    // fixed.
    void put(const QString &name, const QByteArray &original, const QByteArray &content = {})
    {
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/") + name + QStringLiteral("/inner")));
        else
            QVERIFY(fot::write(trash + QStringLiteral("/files/") + name, content));
        QVERIFY(fot::write(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
                           "[Trash Info]\nPath=" + core::percentEncode(original, "/") +
                               "\nDeletionDate=2024-01-02T03:04:05\n"));
    }
    // Lists this trash with top folder "/" as a non-home trash, sorted by name. With sizes on, the
    // listing also writes directorysizes.
    QList<TrashItem> items(bool sizes = false) const
    {
        TrashListing job({TrashFolder{core::encodePath(trash), "/", false}});
        job.setComputeSizes(sizes);
        job.run();
        QList<TrashItem> out = job.items();
        std::sort(out.begin(), out.end(),
                  [](const TrashItem &a, const TrashItem &b) { return a.name < b.name; });
        return out;
    }
};

} // namespace

// Restores a file whose parent folders are gone, a folder item, and a damaged record pointing
// outside the tree. Only the damaged one fails. The missing parents are recreated, nothing appears
// outside, the damaged item stays, and the folder's cache line goes away.
void TestTrashPlace::restoreRecreatesFoldersAndKeepsDamagedItems()
{
    TempTree t;
    TrashFixture f(t.path(QStringLiteral("Trash")));
    // The original folder gone/deeper does not exist, so restoring must create both levels.
    const QByteArray target = core::encodePath(t.path(QStringLiteral("gone/deeper/f\xe9.txt")));
    f.put(QStringLiteral("f\xe9.txt"), target, "content");
    f.put(QStringLiteral("folder"), core::encodePath(t.path(QStringLiteral("gone/folder"))));
    QVERIFY(fot::write(f.trash + QStringLiteral("/files/x"), "x"));
    QVERIFY(fot::write(f.trash + QStringLiteral("/info/x.trashinfo"),
                       "[Trash Info]\nPath=../../outside/x\nDeletionDate=2024-01-02T03:04:05\n"));
    // Three items are listed: the two good ones and the damaged x.
    QCOMPARE(f.items(true).size(), 3); // writes directorysizes with the folder's line

    fileops::TrashOperationJob job(fileops::TrashOperationJob::Restore, f.items());
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    QCOMPARE(job.errors().size(), 1); // the damaged record
    // The record's path was stored as encoded bytes, so it is decoded to read the restored file.
    QCOMPARE(fot::read(core::decodePath(target)), QByteArray("content"));
    QVERIFY(QFileInfo(t.path(QStringLiteral("gone/folder/inner"))).isDir());
    QVERIFY(!fot::exists(t.path(QStringLiteral("outside"))) &&
            !fot::exists(t.root() + QStringLiteral("/../outside")));
    const QList<TrashItem> left = f.items();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].name, QByteArray("x"));
    QVERIFY(TrashSizeCache::parse(fot::read(f.trash + QStringLiteral("/directorysizes"))).isEmpty());
}

// Each row is the answer given to the conflict question and the name the item is expected to be
// restored as. The Replace row expects the item to stay, because an existing file is never
// overwritten.
void TestTrashPlace::restoreNeverReplaces_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("restoredAs"); // empty: stays in the trash
    QTest::newRow("keep both") << int(fileops::FileAnswer::KeepBoth) << QStringLiteral("f (2).txt");
    QTest::newRow("skip") << int(fileops::FileAnswer::Skip) << QString();
    QTest::newRow("replace is not done") << int(fileops::FileAnswer::Replace) << QString();
    QTest::newRow("cancel") << int(fileops::FileAnswer::Cancel) << QString();
}

// Restores an item whose original path already holds a file, answering the single conflict
// question with the row's choice. The existing file must remain unchanged in every case.
void TestTrashPlace::restoreNeverReplaces()
{
    QFETCH(int, answer);
    QFETCH(QString, restoredAs);
    TempTree t;
    TrashFixture f(t.path(QStringLiteral("Trash")));
    QVERIFY(fot::write(t.path(QStringLiteral("f.txt")), "existing"));
    f.put(QStringLiteral("f.txt"), core::encodePath(t.path(QStringLiteral("f.txt"))), "trashed");

    fileops::TrashOperationJob job(fileops::TrashOperationJob::Restore, f.items());
    int asked = 0;
    job.setAsker([&](const fileops::FileQuestion &q) {
        ++asked;
        // QCOMPARE returns on failure, which only compiles in a void function, so it is wrapped in
        // a lambda called on the spot inside the asker that returns a FileAnswer.
        [&] { QCOMPARE(q.kind, fileops::FileQuestion::Conflict); }();
        // The row's int is turned back into the Choice enum.
        return fileops::FileAnswer{fileops::FileAnswer::Choice(answer), false};
    });
    const core::Job::State state = job.run();
    QCOMPARE(asked, 1);
    // Only Cancel ends as Cancelled; Skip and Replace finish normally with the item left in the
    // trash.
    QCOMPARE(state, answer == fileops::FileAnswer::Cancel ? core::Job::Cancelled : core::Job::Finished);
    QCOMPARE(fot::read(t.path(QStringLiteral("f.txt"))), QByteArray("existing"));
    // With KeepBoth the trash is emptied and the item sits beside the existing file as "f
    // (2).txt".
    QCOMPARE(f.items().size(), restoredAs.isEmpty() ? 1 : 0);
    if (!restoredAs.isEmpty())
        QCOMPARE(fot::read(t.path(restoredAs)), QByteArray("trashed"));
}

void TestTrashPlace::restoreAcrossVolumes()
{
    TempTree t;
    // /dev/shm is used as a second file system, and its device is compared below.
    QTemporaryDir other(QStringLiteral("/dev/shm/trashplace-XXXXXX"));
    struct stat a, b;
    // The case is skipped when the temporary folder failed, either stat fails, or both paths share
    // st_dev, because the test then would not cross a volume.
    if (!other.isValid() || ::stat("/dev/shm", &a) != 0 ||
        ::stat(core::encodePath(t.root()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("needs /dev/shm on another file system");
    TrashFixture f(other.path() + QStringLiteral("/Trash"));
    f.put(QStringLiteral("far.txt"), core::encodePath(t.path(QStringLiteral("new/far.txt"))), "far away");
    f.put(QStringLiteral("dir"), core::encodePath(t.path(QStringLiteral("new/dir"))));
    fileops::TrashOperationJob job(fileops::TrashOperationJob::Restore, f.items());
    QCOMPARE(job.run(), core::Job::Finished);
    QCOMPARE(fot::read(t.path(QStringLiteral("new/far.txt"))), QByteArray("far away"));
    QVERIFY(QFileInfo(t.path(QStringLiteral("new/dir/inner"))).isDir());
    QCOMPARE(f.items().size(), 0);
    // The trash's files folder must end up empty, so a move between volumes may not leave a copy
    // behind.
    QCOMPARE(QDir(f.trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// Each value chooses the mount and fstab text and the folder setup that
// restoreKeepsItemsTheVolumeCannotTake tries.
enum VolumeCase {
    WritableVolume,
    ReadOnlyVolume,
    ReadOnlyFileSystem,
    ReadOnlyTrashVolume,
    NotMounted,
    TrashVolumeGone,
    ReadOnlyFolder
};
// Registers the enum so it can be a QtTest column.
Q_DECLARE_METATYPE(VolumeCase)

void TestTrashPlace::restoreKeepsItemsTheVolumeCannotTake_data()
{
    QTest::addColumn<VolumeCase>("volume");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("problem"); // %1 is the test's folder; empty: restored
    // The super options carry errors=remount-ro while the mount is rw; that option alone must not
    // count as read-only.
    QTest::newRow("writable (remount-ro only on errors)")
        << WritableVolume << QStringLiteral("ro vol/sub/f.txt") << QString();
    QTest::newRow("read-only volume") << ReadOnlyVolume << QStringLiteral("ro vol/sub/f.txt")
                                      << QStringLiteral("the volume “%1/ro vol” is read-only");
    // The mount options say rw but the super options say ro, and that is enough to refuse.
    QTest::newRow("file system read-only under a writable mount")
        << ReadOnlyFileSystem << QStringLiteral("ro vol/sub/f.txt")
        << QStringLiteral("the volume “%1/ro vol” is read-only");
    // Here the trash itself lies on the read-only volume, while the destination under "home" is
    // writable.
    QTest::newRow("trash on a read-only volume")
        << ReadOnlyTrashVolume << QStringLiteral("home/f.txt")
        << QStringLiteral("the volume “%1/ro vol” that holds the trash is read-only");
    // fstab names the usb folder, but the mount table has no entry for it.
    QTest::newRow("volume of fstab not mounted") << NotMounted << QStringLiteral("usb/docs/f.txt")
                                                 << QStringLiteral("the volume “%1/usb” is not mounted");
    // The trash sits under vol/.Trash-1000 and is moved away after listing.
    QTest::newRow("the trash's volume went") << TrashVolumeGone << QStringLiteral("vol/docs/f.txt")
                                             << QStringLiteral("the volume “%1/vol” is not mounted any more");
    // Not a volume matter: said as the folder it is.
    QTest::newRow("read-only folder") << ReadOnlyFolder << QStringLiteral("locked/sub/f.txt")
                                      << QStringLiteral("the folder “%1/locked/sub” cannot be created");
}

// Tries restoring one item under a volume or folder that cannot take it. It expects one error that
// names the problem and says the item stays, no file or parent folder at the destination, and the
// item still in its trash.
void TestTrashPlace::restoreKeepsItemsTheVolumeCannotTake()
{
    QFETCH(VolumeCase, volume);
    QFETCH(QString, destination);
    QFETCH(QString, problem);
    // root ignores permission bits, so a 0555 folder would not block creation.
    if (volume == ReadOnlyFolder && ::getuid() == 0)
        QSKIP("permissions do not hold for root");
    TempTree t;
    // Creates the folders that act as mount points or destinations.
    for (const char *dir : {"ro vol", "usb", "vol", "locked", "home"})
        QVERIFY(QDir().mkpath(t.path(QLatin1String(dir))));
    // The trash is placed on the volume the case concerns: moved away later, read-only, or the
    // default "Trash".
    TrashFixture f(t.path(volume == TrashVolumeGone       ? QStringLiteral("vol/.Trash-1000")
                          : volume == ReadOnlyTrashVolume ? QStringLiteral("ro vol/Trash")
                                                          : QStringLiteral("Trash")));
    const QString dest = t.path(destination);
    f.put(QStringLiteral("f.txt"), core::encodePath(dest), "content");
    const QList<TrashItem> items = f.items();
    QCOMPARE(items.size(), 1);

    // A real read-only or missing volume needs mounting, so the tables are given: a mount
    // point with a space, written as mountinfo and fstab escape it.
    const QByteArray roVol = core::encodePath(t.path(QStringLiteral("ro vol"))).replace(" ", "\\040");
    // Every table has the root mount; only the cases that concern "ro vol" add its line, with the
    // mount options before "-" and the super options after the source.
    QByteArray mountInfo = mountLine(20, QStringLiteral("/"), "ext4");
    if (volume == WritableVolume)
        mountInfo += "21 20 8:2 / " + roVol + " rw,relatime - ext4 /dev/y rw,errors=remount-ro\n";
    else if (volume == ReadOnlyFileSystem)
        mountInfo += "21 20 8:2 / " + roVol + " rw,relatime - ext4 /dev/y ro,errors=remount-ro\n";
    else if (volume == ReadOnlyVolume || volume == ReadOnlyTrashVolume)
        mountInfo += "21 20 8:2 / " + roVol + " ro,relatime - ext4 /dev/y ro\n";
    // fstab starts with a comment line and a root entry; NotMounted adds a noauto entry for usb,
    // separated by a tab and by two spaces.
    QByteArray fstab = "# <file system> <mount point>\nUUID=1 / ext4 defaults 0 1\n";
    if (volume == NotMounted)
        fstab += "/dev/sdz1\t" + core::encodePath(t.path(QStringLiteral("usb"))) + "  vfat noauto,user 0 0\n";
    if (volume == TrashVolumeGone) // its volume was unmounted after the listing
        QVERIFY(QDir().rename(f.trash, t.path(QStringLiteral("elsewhere"))));
    if (volume == ReadOnlyFolder)
        QVERIFY(TempTree::chmod(t.path(QStringLiteral("locked")), 0555));

    fileops::TrashOperationJob job(fileops::TrashOperationJob::Restore, items);
    // The job reads these texts instead of the system's own tables.
    job.setMountTables(mountInfo, fstab);
    const core::Job::State state = job.run();
    // Write permission is given back before any assert, so a failing check still leaves a tree
    // that can be removed.
    if (volume == ReadOnlyFolder)
        QVERIFY(TempTree::chmod(t.path(QStringLiteral("locked")), 0755));
    if (problem.isEmpty()) {
        QCOMPARE(job.errors(), QStringList());
        QCOMPARE(state, core::Job::Finished);
        QCOMPARE(fot::read(dest), QByteArray("content"));
        return;
    }
    QCOMPARE(state, core::Job::FinishedWithFailures);
    QCOMPARE(job.errors().size(), 1);
    // The single error must contain the row's phrase, with %1 replaced by the test root, and the
    // sentence saying the item stays in the trash.
    QVERIFY2(job.errors()[0].contains(problem.arg(t.root())) &&
                 job.errors()[0].contains(QLatin1String("The item stays in the trash")),
             qPrintable(job.errors()[0]));
    // Nothing was made on the volume below, and the item is where it was.
    QVERIFY(!fot::exists(dest));
    // No parent folder may be created either, except in the read-only trash case, where the
    // destination's folder "home" was created at the start.
    QVERIFY(volume == ReadOnlyTrashVolume || !fot::exists(core::folderOf(dest)));
    // The moved trash is checked at its new place, because f.trash no longer exists.
    if (volume == TrashVolumeGone)
        QCOMPARE(fot::read(t.path(QStringLiteral("elsewhere/files/f.txt"))), QByteArray("content"));
    else
        QCOMPARE(f.items().size(), 1);
}

// Deletes two of three items for good, one of them a folder with a read-only subfolder, and
// expects only "keep" to remain in files, in info and in the size cache.
void TestTrashPlace::deleteForGood()
{
    TempTree t;
    TrashFixture f(t.path(QStringLiteral("Trash")));
    f.put(QStringLiteral("dir"), "/x/dir");
    f.put(QStringLiteral("keep"), "/x/keep");
    QVERIFY(fot::write(f.trash + QStringLiteral("/files/dir/inner/f"), "f"));
    // 0500 leaves the owner without write permission, so deleting f inside requires the permission
    // to be changed first.
    QVERIFY(TempTree::chmod(f.trash + QStringLiteral("/files/dir/inner"), 0500)); // trashed read-only
    f.put(QStringLiteral("file"), "/x/file", "data");
    // Listing with sizes writes cache lines for the folders "dir" and "keep".
    QCOMPARE(f.items(true).size(), 3);

    QList<TrashItem> items = f.items();
    // "keep" is left out of the job's items, so only "dir" and "file" are deleted.
    items.removeIf([](const TrashItem &i) { return i.name == "keep"; });
    fileops::TrashOperationJob job(fileops::TrashOperationJob::Delete, items);
    QCOMPARE(job.run(), core::Job::Finished);
    const QList<TrashItem> left = f.items();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].name, QByteArray("keep"));
    QCOMPARE(QDir(f.trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("keep")});
    QCOMPARE(QDir(f.trash + QStringLiteral("/info")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("keep.trashinfo")});
    QCOMPARE(TrashSizeCache::parse(fot::read(f.trash + QStringLiteral("/directorysizes"))).keys(),
             QList<QByteArray>{"keep"});
}

// Empties only a volume trash and then both trashes, each holding items, a record without an item
// and a file without a record. Emptying the volume must leave the home trash untouched, and the
// trash folders themselves must survive.
void TestTrashPlace::emptyOneVolumeOrAll()
{
    TempTree t;
    TrashFixture home(t.path(QStringLiteral("home/Trash")));
    TrashFixture vol(t.path(QStringLiteral("vol/.Trash-1")));
    for (TrashFixture *f : {&home, &vol}) {
        f->put(QStringLiteral("dir"), "/x/dir");
        f->put(QStringLiteral("file"), "/x/file", "data");
        // This record has no date and no item; the stray file below has no record.
        QVERIFY(fot::write(f->trash + QStringLiteral("/info/orphan.trashinfo"), "[Trash Info]\nPath=/o\n"));
        QVERIFY(fot::write(f->trash + QStringLiteral("/files/stray"), "s"));
        // Only the two matched items are listed, and the listing also writes directorysizes into
        // the trash root.
        QCOMPARE(f->items(true).size(), 2);
    }
    // Collects everything left: the entries of files and info, plus plain files in the trash root
    // such as directorysizes.
    auto left = [](const TrashFixture &f) {
        return QDir(f.trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) +
               QDir(f.trash + QStringLiteral("/info")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) +
               QDir(f.trash).entryList(QDir::Files);
    };
    // A volume trash with the volume "vol" as its top folder, not home.
    const TrashFolder volFolder{core::encodePath(vol.trash), core::encodePath(t.path(QStringLiteral("vol"))),
                                false};
    fileops::TrashEmptyJob one({volFolder});
    QCOMPARE(one.run(), core::Job::Finished);
    QCOMPARE(left(vol), QStringList());
    QCOMPARE(home.items().size(), 2);

    // The home trash is marked true for home, with top folder "/".
    fileops::TrashEmptyJob all({TrashFolder{core::encodePath(home.trash), "/", true}, volFolder});
    QCOMPARE(all.run(), core::Job::Finished);
    QCOMPARE(left(home), QStringList());
    // Emptying removes contents only, so info is still a folder afterwards.
    QVERIFY(QFileInfo(home.trash + QStringLiteral("/info")).isDir()); // the trash itself stays
}

// Checks interoperability with trash-cli both ways. Items trashed by trash-put are listed here
// with the same dates and paths and are restored. An item trashed by this code then appears in
// trash-list.
void TestTrashPlace::agreesWithTrashCli()
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-put")).isEmpty())
        QSKIP("trash-cli is not installed (scripts/deps.sh)");
    TempTree t;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME and XDG_DATA_HOME pointing into the test tree, trash-cli's home trash is
    // data/Trash, the same one listed below.
    env.insert(QStringLiteral("HOME"), t.root());
    env.insert(QStringLiteral("XDG_DATA_HOME"), t.path(QStringLiteral("data")));
    // Runs a trash-cli program in that environment and returns its output without checking the
    // exit code.
    auto peer = [&](const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    };
    // These names test spaces, "%#;", a non-ASCII name and a folder.
    const QStringList names = {QStringLiteral("a b.txt"), QStringLiteral("50%#;.txt"),
                               QStringLiteral("\xe9t\xe9"), QStringLiteral("folder x")};
    QVERIFY(QDir().mkpath(t.path(QStringLiteral("data"))));
    QVERIFY(QDir().mkpath(t.path(QStringLiteral("folder x/in"))));
    QStringList paths;
    for (const QString &n : names) {
        // Folders are not written as files; "folder x" with its subfolder "in" was made above.
        if (!n.startsWith(QLatin1String("folder")))
            QVERIFY(fot::write(t.path(n), n.toUtf8()));
        paths << t.path(n);
    }
    peer(QStringLiteral("trash-put"), paths);
    for (const QString &p : paths)
        QVERIFY(!fot::exists(p));

    // trash-list also shows other trashes of the user; only this test's items count.
    QStringList theirs;
    for (const QString &line :
         QString::fromUtf8(peer(QStringLiteral("trash-list"), {})).split(QLatin1Char('\n')))
        if (line.contains(t.root()))
            theirs << line;
    // An empty mount table leaves only the home trash, so exactly one folder is expected.
    const QList<TrashFolder> folders =
        TrashDirectories::list(core::encodePath(t.path(QStringLiteral("data/Trash"))), {}, ::getuid());
    QCOMPARE(folders.size(), 1);
    TrashListing listing(folders);
    QCOMPARE(listing.run(), core::Job::Finished);
    QStringList ours;
    // Formats each item like a trash-list line, with the date as "yyyy-MM-dd HH:mm:ss", a space
    // and the original path. Both lists are sorted before comparing.
    for (const TrashItem &i : listing.items())
        ours << i.deletionDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
                    core::decodePath(i.originalPath);
    theirs.sort();
    ours.sort();
    QCOMPARE(ours, theirs);
    QCOMPARE(ours.size(), names.size());

    // Restores every item listed; each file's content equals its own name in UTF-8.
    fileops::TrashOperationJob restore(fileops::TrashOperationJob::Restore, listing.items());
    QCOMPARE(restore.run(), core::Job::Finished);
    for (const QString &n : names)
        if (!n.startsWith(QLatin1String("folder")))
            QCOMPARE(fot::read(t.path(n)), n.toUtf8());
    QVERIFY(QFileInfo(t.path(QStringLiteral("folder x/in"))).isDir());
    // After restoring, trash-list no longer mentions the test tree.
    QVERIFY(!peer(QStringLiteral("trash-list"), {}).contains(core::encodePath(t.root())));

    // The other way round: what our writer trashes, trash-list shows at its place.
    const Trash writer(t.path(QStringLiteral("data/Trash")));
    QVERIFY(!writer.moveToTrash(paths[1]).name.isEmpty());
    // trash-list prints the decoded original path after a space and at the end of its line.
    QVERIFY(QString::fromUtf8(peer(QStringLiteral("trash-list"), {}))
                .contains(QLatin1Char(' ') + paths[1] + QLatin1Char('\n')));
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTrashPlace)
#include "test_trashplace.moc"
