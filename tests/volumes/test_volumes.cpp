/*
 * Checks the reading of mountinfo text into volumes and the lookups built on that list.
 * parseMountInfo takes the text and a test for removable devices. It gives the volumes it keeps,
 * ordered by mount point, each with a caption, a kind and a device. volumeRootOf then finds the
 * volume that holds a path in such a list. The last two tests read the running machine instead,
 * comparing mountedVolumes and mountPointOf with what findmnt reports.
 */
#include "core/fs/volumes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

// Lets VolumeKind serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(core::VolumeKind)

namespace {

// A desktop's mountinfo: pseudo file systems, a snap, the desktop's fuse helpers, a USB stick
// with a space in its label, a DVD, a network share, a home partition and a file bound over a file.
const char *const desktop = "22 1 0:21 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
                            "23 1 0:22 / /proc rw,nosuid shared:13 - proc proc rw\n"
                            "24 1 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=8k\n"
                            "25 24 0:23 / /dev/pts rw shared:3 - devpts devpts rw\n"
                            "26 1 0:24 / /run rw,nosuid shared:5 - tmpfs tmpfs rw\n"
                            "1 0 8:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
                            "27 22 0:25 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
                            "28 24 0:26 / /dev/shm rw shared:4 - tmpfs tmpfs rw\n"
                            "29 1 0:27 / /tmp rw shared:10 - tmpfs tmpfs rw\n"
                            "30 1 8:3 / /home rw,relatime shared:11 - ext4 /dev/nvme0n1p3 rw\n"
                            "31 1 7:0 / /snap/core/123 ro shared:12 - squashfs /dev/loop0 ro\n"
                            "32 26 0:28 / /run/user/1000 rw shared:14 - tmpfs tmpfs rw\n"
                            "33 32 0:29 / /run/user/1000/gvfs rw shared:15 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                            "34 32 0:30 / /run/user/1000/doc rw shared:16 - fuse.portal portal rw\n"
                            "35 26 8:17 / /run/media/ann/MY\\040STICK rw shared:17 - vfat /dev/sdb1 rw\n"
                            "36 26 11:0 / /run/media/ann/DVD ro shared:18 - udf /dev/sr0 ro\n"
                            "37 1 0:31 / /mnt/share rw shared:19 - cifs //server/share rw\n"
                            "38 1 0:32 / /mnt/nfs rw shared:20 - nfs4 server:/export rw\n"
                            "39 1 0:33 / /mnt/remote rw shared:21 - fuse.sshfs ann@host:/srv rw\n"
                            "40 1 0:34 / /mnt/cd rw shared:22 - iso9660 /dev/loop1 ro\n"
                            "41 1 8:1 / /boot/efi rw shared:23 - vfat /dev/nvme0n1p1 rw\n"
                            "42 1 0:35 /data/hosts /etc/hosts rw - ext4 /dev/nvme0n1p2 rw\n"
                            "43 1 0:36 / /mnt/a\\134b\\011c rw - ext4 /dev/sdc1 rw\n"
                            "44 22 0:37 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
                            "45 1 0:38 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
                            "malformed line without a dash\n"
                            "\n";

// The removable-device test handed to parseMountInfo. It decides by name alone, so results do not
// depend on the devices of the machine running the test: only the stick counts as removable, and
// /dev/sdc1 stays Fixed.
bool usbOnly(const QString &device)
{
    return device == QLatin1String("/dev/sdb1");
}

} // namespace

class TestVolumes : public QObject
{
    Q_OBJECT
private slots:
    void desktopVolumesInOrder()
    {
        // The expected list is in plain string order, not line order, and starts with the root,
        // with escaped names decoded. Left out are the mounts under /sys, /proc and /dev, /run
        // itself and /run/user, the snap, the desktop's fuse helpers and the docker overlay. The
        // tmpfs on /tmp stays.
        const QList<Volume> v = parseMountInfo(desktop, usbOnly);
        QStringList points;
        for (const Volume &x : v)
            points << x.mountPoint;
        // /etc/hosts is left to mountedVolumes(), which checks for folders.
        QCOMPARE(points, (QStringList{"/", "/boot/efi", "/etc/hosts", "/home", "/mnt/a\\b\tc", "/mnt/cd",
                                      "/mnt/nfs", "/mnt/remote", "/mnt/share", "/run/media/ann/DVD",
                                      "/run/media/ann/MY STICK", "/tmp"}));
    }

    // The caption is the last component of the mount point, or "/" for the root. The kind follows
    // from device and type: the sr drive and an iso9660 image are CdRom, while cifs, nfs4 and
    // sshfs are Network. A tmpfs keeps its source word as its device.
    void kindsAndCaptions_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<VolumeKind>("kind");
        QTest::addColumn<QString>("device");
        QTest::newRow("root") << "/"
                              << "/" << VolumeKind::Fixed << "/dev/nvme0n1p2";
        QTest::newRow("usb stick") << "/run/media/ann/MY STICK"
                                   << "MY STICK" << VolumeKind::Removable << "/dev/sdb1";
        QTest::newRow("udf on sr") << "/run/media/ann/DVD"
                                   << "DVD" << VolumeKind::CdRom << "/dev/sr0";
        QTest::newRow("iso image") << "/mnt/cd"
                                   << "cd" << VolumeKind::CdRom << "/dev/loop1";
        QTest::newRow("cifs") << "/mnt/share"
                              << "share" << VolumeKind::Network << "//server/share";
        QTest::newRow("nfs4") << "/mnt/nfs"
                              << "nfs" << VolumeKind::Network << "server:/export";
        QTest::newRow("sshfs") << "/mnt/remote"
                               << "remote" << VolumeKind::Network << "ann@host:/srv";
        QTest::newRow("ram /tmp") << "/tmp"
                                  << "tmp" << VolumeKind::Fixed << "tmpfs";
        QTest::newRow("escapes") << "/mnt/a\\b\tc"
                                 << "a\\b\tc" << VolumeKind::Fixed << "/dev/sdc1";
    }
    void kindsAndCaptions()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, caption);
        QFETCH(VolumeKind, kind);
        QFETCH(QString, device);
        const QList<Volume> v = parseMountInfo(desktop, usbOnly);
        // Looked up by mount point, since the order is checked in desktopVolumesInOrder.
        const auto it =
            std::find_if(v.begin(), v.end(), [&](const Volume &x) { return x.mountPoint == mountPoint; });
        QVERIFY(it != v.end());
        QCOMPARE(it->caption, caption);
        QCOMPARE(it->kind, kind);
        QCOMPARE(it->device, device);
    }

    void lastMountOverAPointWins()
    {
        // Mount 3 lies over mount 2 at /media/x, and mount 5 over mount 4 at /data. The later line
        // decides, so /media/x shows /dev/sdc1. /data, now covered by a tmpfs, drops out, leaving
        // two volumes.
        const QByteArray text = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                "2 1 8:17 / /media/x rw - ext4 /dev/sdb1 rw\n"
                                "3 2 0:40 / /media/x rw - vfat /dev/sdc1 rw\n"
                                "4 1 8:33 / /data rw - ext4 /dev/sdd1 rw\n"
                                "5 4 0:41 / /data rw - tmpfs tmpfs rw\n";
        const QList<Volume> v = parseMountInfo(text, {});
        QCOMPARE(v.size(), 2);
        QCOMPARE(v[1].mountPoint, QStringLiteral("/media/x"));
        QCOMPARE(v[1].device, QStringLiteral("/dev/sdc1"));
    }

    void containerRootIsKept()
    {
        // The overlay at the root is kept, although the overlay under /var/lib/docker in the
        // desktop text is dropped. Its parent id names no line of the text.
        const QByteArray text = "600 500 0:50 / / rw - overlay overlay rw,lowerdir=/a\n"
                                "601 600 0:51 / /proc rw - proc proc rw\n";
        const QList<Volume> v = parseMountInfo(text, {});
        QCOMPARE(v.size(), 1);
        QCOMPARE(v[0].caption, QStringLiteral("/"));
    }

    // Roots end with a slash, except "/" itself, and empty or relative paths give an empty string.
    // A mount point matches only at a component boundary, so /data2/a falls to "/", and the
    // longest match wins. ".." is resolved first: /data/../etc is /etc, which is on the root.
    void volumeRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("relative") << "data/x"
                                  << "";
        QTest::newRow("root itself") << "/"
                                     << "/";
        QTest::newRow("on root") << "/usr/share"
                                 << "/";
        QTest::newRow("mount point itself") << "/data"
                                            << "/data/";
        QTest::newRow("inside") << "/data/a/b"
                                << "/data/";
        QTest::newRow("sibling prefix is not inside") << "/data2/a"
                                                      << "/";
        QTest::newRow("longest wins") << "/data/deep/x"
                                      << "/data/deep/";
        QTest::newRow("trailing slash") << "/data/deep/"
                                        << "/data/deep/";
        QTest::newRow("dot-dot leaves the volume") << "/data/../etc"
                                                   << "/";
    }
    void volumeRoot()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        const QList<Volume> v = parseMountInfo("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                               "2 1 8:3 / /data rw - ext4 /dev/sda3 rw\n"
                                               "3 2 8:4 / /data/deep rw - ext4 /dev/sda4 rw\n",
                                               {});
        QCOMPARE(volumeRootOf(path, v), root);
    }

    void liveSystemHasRoot()
    {
        // Reads the mounts of the machine running the test, so only rules that hold on any Linux
        // system are checked here.
        const QList<Volume> v = mountedVolumes();
        QVERIFY(!v.isEmpty());
        QCOMPARE(v.first().mountPoint, QStringLiteral("/"));
        for (const Volume &x : v) {
            QVERIFY2(!x.mountPoint.startsWith(QLatin1String("/proc")), qPrintable(x.mountPoint));
            QVERIFY2(!x.mountPoint.startsWith(QLatin1String("/sys")), qPrintable(x.mountPoint));
        }
        QCOMPARE(volumeRootOf(QStringLiteral("/")), QStringLiteral("/"));
        // "tmpfs" names no device node, so it is not reported as removable.
        QVERIFY(!isRemovableDevice(QStringLiteral("tmpfs")));
    }

    // The one mount point lookup against findmnt(8), for a folder, a missing item, and a
    // link (which is on the volume that holds it, not on its target's).
    void mountPointAgreesWithFindmnt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // -n drops the heading, -o TARGET prints only the mount point, and -T looks up the file
        // system holding the path; the last output line is taken.
        auto findmnt = [](const QString &path) {
            QProcess p;
            p.start(QStringLiteral("findmnt"), {QStringLiteral("-n"), QStringLiteral("-o"),
                                                QStringLiteral("TARGET"), QStringLiteral("-T"), path});
            p.waitForFinished(10000);
            return QString::fromLocal8Bit(p.readAllStandardOutput())
                .trimmed()
                .split(QLatin1Char('\n'))
                .last();
        };
        const QString here = findmnt(dir.path());
        QVERIFY(!here.isEmpty());
        QCOMPARE(mountPointOf(dir.path()), here);
        // A path not yet created gets the mount point of the folder that would hold it.
        QCOMPARE(mountPointOf(dir.path() + QStringLiteral("/not/there/yet")), here);
        QVERIFY(QFile::link(QStringLiteral("/proc/self"), dir.path() + QStringLiteral("/to-proc")));
        // The link is not followed: it lives on the temporary folder's volume, while /proc/self
        // itself lies on /proc.
        QCOMPARE(mountPointOf(dir.path() + QStringLiteral("/to-proc")), here);
        QCOMPARE(mountPointOf(QStringLiteral("/proc/self")), QStringLiteral("/proc"));
        // A relative path has no mount point and gives an empty string.
        QCOMPARE(mountPointOf(QStringLiteral("relative")), QString());
    }
};

QTEST_APPLESS_MAIN(TestVolumes)
#include "test_volumes.moc"
