#pragma once
// The mounted volumes that stand in for drives: what holds real user files, with the kind
// that picks its drive icon.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace core {

// The values are the drive icon indexes.
enum class VolumeKind { Removable = 0, Fixed = 1, CdRom = 2, Network = 3 };

struct Volume
{
    QString mountPoint;
    QString caption; // last component of the mount point, "/" for the root file system
    VolumeKind kind = VolumeKind::Fixed;
    QString device;
    QString fsType;
};

// Volumes of a mountinfo text (the format of /proc/self/mountinfo), root first, then by mount
// point. Left out, as they hold no user files: kernel and pseudo file systems (proc, sysfs,
// cgroup, devpts, ...), squashfs images (snaps), the desktop's own fuse helpers, anything
// mounted below /proc, /sys or /dev, and RAM file systems except at /tmp, /var/tmp or below
// /media, /run/media, /mnt and /home. A mount point mounted over keeps only its last mount.
// `isRemovable` is asked about the device of a local volume that is neither a CD nor on the
// network. `allRamVolumes` keeps RAM file systems wherever they are mounted (the trash folders:
// a trash program puts its .Trash-$uid on any of them).
QList<Volume> parseMountInfo(const QByteArray &text,
                             const std::function<bool(const QString &device)> &isRemovable,
                             bool allRamVolumes = false);

// The whole text of a file under /proc (such files report size 0), empty when it cannot be read.
QByteArray readProcFile(const char *path);

// The volumes mounted now (from /proc/self/mountinfo); local mount points that are not
// folders (files bound over files, as containers do) are left out.
QList<Volume> mountedVolumes();

// The sysfs "removable" flag of the disk that holds a block device (a partition asks its disk).
bool isRemovableDevice(const QString &device);

// The drive part of an absolute path followed by "/": the mount point of the volume with the
// longest mount point that contains the path, compared by whole components ("/data2" is not
// inside "/data"). Empty for an empty or relative path.
QString volumeRootOf(const QString &path);
QString volumeRootOf(const QString &path, const QList<Volume> &volumes);

// The mount point of the file system that holds `path`, every mount counted (also those
// volumeRootOf leaves out): the longest mount point in /proc/self/mountinfo that contains
// the path, after the path's folder is resolved through its links (the item itself is not:
// a link is on the volume that holds the link). The path need not exist. Empty for a
// relative path.
QByteArray mountPointOf(const QByteArray &path);
QString mountPointOf(const QString &path);

} // namespace core
