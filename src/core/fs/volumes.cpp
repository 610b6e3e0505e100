/*
 * Reads /proc/self/mountinfo to list the volumes worth showing and to find the mount that holds a
 * path. parseMountInfo keeps the last mount on each point, drops pseudo and system file systems
 * and most RAM ones, classes the rest and sorts them with the root first. mountedVolumes also
 * drops local mount points that are not reachable folders. volumeRootOf works on that list, while
 * mountPointOf resolves links in the path and reads the mount point field itself.
 */
#include "core/fs/volumes.h"

#include "core/fs/pathcodec.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Decodes the octal escapes mountinfo uses for space, tab, newline and backslash.
QByteArray unescapeBytes(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash is decoded only when three octal digits follow, the first at most 3 so that
        // the value fits a byte; for example \040 gives 32, a space. Anything else is copied as it
        // is.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString unescape(const QByteArray &field)
{
    return decodePath(unescapeBytes(field));
}

bool underBytes(const QByteArray &path, const QByteArray &folder)
{
    // A folder of "/" holds everything; otherwise the path must equal the folder or go on with a
    // slash right after it, so "/mnt/ab" is not under "/mnt/a".
    return folder == "/" || path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

bool under(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isPseudo(const QString &type)
{
    // Exact type names only: a type not listed, including other fuse.* types, is not pseudo.
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),          QStringLiteral("sysfs"),
        QStringLiteral("cgroup"),        QStringLiteral("cgroup2"),
        QStringLiteral("devpts"),        QStringLiteral("devtmpfs"),
        QStringLiteral("securityfs"),    QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),       QStringLiteral("pstore"),
        QStringLiteral("bpf"),           QStringLiteral("configfs"),
        QStringLiteral("fusectl"),       QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),     QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"),   QStringLiteral("efivarfs"),
        QStringLiteral("selinuxfs"),     QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),          QStringLiteral("nfsd"),
        QStringLiteral("squashfs"),      QStringLiteral("overlay"),
        QStringLiteral("rootfs"),        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),   QStringLiteral("fuse.lxcfs"),
        QStringLiteral("fuse.snapfuse"), QStringLiteral("cgroupfs"),
    };
    return pseudo.contains(type);
}

bool isNetwork(const QString &type, const QString &device)
{
    static const QSet<QString> network = {
        QStringLiteral("nfs"),           QStringLiteral("nfs4"),         QStringLiteral("cifs"),
        QStringLiteral("smb3"),          QStringLiteral("smbfs"),        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),           QStringLiteral("9p"),           QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),     QStringLiteral("lustre"),       QStringLiteral("sshfs"),
        QStringLiteral("davfs"),         QStringLiteral("fuse.sshfs"),   QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.s3fs"),     QStringLiteral("fuse.davfs"),   QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.ceph"),     QStringLiteral("fuse.gcsfuse"), QStringLiteral("fuse.curlftpfs"),
        QStringLiteral("fuse.smbnetfs"),
    };
    if (network.contains(type))
        return true;
    // Other fuse file systems are on the network when their source names a remote place:
    // "host:path", "user@host:path", "remote:" or a URL (davfs2 mounts as plain "fuse").
    if (type == QLatin1String("fuse") || type.startsWith(QLatin1String("fuse."))) {
        // Example: "server:/export" has its colon at 6 with no slash before it, so it is remote;
        // "/a:b" has a slash before its colon and stays local.
        if (device.contains(QLatin1String("://")))
            return true;
        const qsizetype colon = device.indexOf(QLatin1Char(':'));
        return colon > 0 && !device.left(colon).contains(QLatin1Char('/'));
    }
    return false;
}

// RAM file systems hold user files only where users put them.
bool ramVolumeShown(const QString &mountPoint)
{
    // /tmp and /var/tmp match only exactly, the rest only by prefix with a slash, so "/mnt" itself
    // is not shown.
    return mountPoint == QLatin1String("/tmp") || mountPoint == QLatin1String("/var/tmp") ||
           mountPoint.startsWith(QLatin1String("/media/")) ||
           mountPoint.startsWith(QLatin1String("/run/media/")) ||
           mountPoint.startsWith(QLatin1String("/mnt/")) || mountPoint.startsWith(QLatin1String("/home/"));
}

bool isCdRom(const QString &type, const QString &device)
{
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
        return true;
    // The last part of the device path decides, so "/dev/sr0" counts as a CD whatever its type.
    const QString name = device.section(QLatin1Char('/'), -1);
    return device.startsWith(QLatin1String("/dev/")) && name.startsWith(QLatin1String("sr"));
}

} // namespace

QByteArray readProcFile(const char *path)
{
    // /proc files report size 0: read until the end.
    QByteArray text;
    // A file that cannot be opened gives an empty array, the same as an empty file.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[16384];
    for (;;) {
        // Reads until read returns 0 or an error other than EINTR; an error midway keeps what was
        // read so far.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, n);
    }
    ::close(fd);
    return text;
}

QList<Volume> parseMountInfo(const QByteArray &text,
                             const std::function<bool(const QString &device)> &isRemovable,
                             bool allRamVolumes)
{
    QList<Volume> mounts;
    QHash<QString, qsizetype> byMountPoint;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = f.indexOf(QByteArray("-"), 6);
        // Lines with fewer than seven fields, with no "-" at index 6 or later, or with fewer than
        // two fields after it are skipped; the empty piece after the final newline ends here too.
        if (f.size() < 7 || dash < 0 || dash + 2 >= f.size())
            continue;
        Volume v;
        v.mountPoint = unescape(f[4]);
        v.fsType = unescape(f[dash + 1]);
        v.device = unescape(f[dash + 2]);
        if (!v.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        // A later mount over the same point hides the earlier one.
        if (const auto it = byMountPoint.constFind(v.mountPoint); it != byMountPoint.cend()) {
            // The later mount replaces the earlier entry where it stands; the position does not
            // matter, as the volumes are sorted at the end.
            mounts[*it] = v;
        } else {
            byMountPoint.insert(v.mountPoint, mounts.size());
            mounts.append(v);
        }
    }

    QList<Volume> volumes;
    for (Volume &v : mounts) {
        // The root is always kept, whatever its type.
        const bool root = v.mountPoint == QLatin1String("/");
        if (!root) {
            if (isPseudo(v.fsType) || under(v.mountPoint, QStringLiteral("/proc")) ||
                under(v.mountPoint, QStringLiteral("/sys")) || under(v.mountPoint, QStringLiteral("/dev")))
                continue;
            // tmpfs and ramfs mounts are kept only with allRamVolumes or at a place that
            // ramVolumeShown accepts.
            if ((v.fsType == QLatin1String("tmpfs") || v.fsType == QLatin1String("ramfs")) &&
                !allRamVolumes && !ramVolumeShown(v.mountPoint))
                continue;
        }
        // Example: "/media/disk/STICK" is captioned "STICK".
        v.caption = root ? QStringLiteral("/") : v.mountPoint.section(QLatin1Char('/'), -1);
        // CD is tested before network and removable, so a disc in a removable drive is a CD;
        // isRemovable may be empty and is asked only for the rest.
        if (isCdRom(v.fsType, v.device))
            v.kind = VolumeKind::CdRom;
        else if (isNetwork(v.fsType, v.device))
            v.kind = VolumeKind::Network;
        else if (isRemovable && isRemovable(v.device))
            v.kind = VolumeKind::Removable;
        else
            v.kind = VolumeKind::Fixed;
        volumes.append(v);
    }
    // Root first, then by mount point in QString order, which puts "/home" before "/home/a".
    std::sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) {
        const bool ra = a.mountPoint == QLatin1String("/"), rb = b.mountPoint == QLatin1String("/");
        if (ra != rb)
            return ra;
        return a.mountPoint < b.mountPoint;
    });
    return volumes;
}

bool isRemovableDevice(const QString &device)
{
    // Only /dev paths can name a block device; a source such as "tmpfs" or "server:/x" gives false
    // without touching sysfs.
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    char buf[PATH_MAX];
    // realpath follows device links, such as those under /dev/disk, to the real node, whose last
    // part names its sysfs entry.
    if (!::realpath(encodePath(device).constData(), buf))
        return false;
    const QByteArray real(buf);
    const QByteArray block = "/sys/class/block/" + real.mid(real.lastIndexOf('/') + 1);
    // Entries in /sys/class/block are links; resolving one gives the device's folder in sysfs,
    // where a partition sits inside its disk's folder.
    if (!::realpath(block.constData(), buf))
        return false;
    QByteArray sys(buf);
    // A partition asks the disk that holds it.
    struct stat st;
    // Only a partition has a "partition" file; its parent folder is the whole disk, whose
    // removable flag is the one that counts.
    if (::stat((sys + "/partition").constData(), &st) == 0)
        sys.truncate(sys.lastIndexOf('/'));
    // trimmed drops the newline after the flag; a missing file reads as empty, which gives false.
    return readProcFile((sys + "/removable").constData()).trimmed() == "1";
}

QList<Volume> mountedVolumes()
{
    QList<Volume> volumes = parseMountInfo(readProcFile("/proc/self/mountinfo"), isRemovableDevice);
    // Network mount points are not touched: a dead server would hang the call.
    volumes.removeIf([](const Volume &v) {
        struct stat st;
        return v.kind != VolumeKind::Network && v.mountPoint != QLatin1String("/") &&
               !(::stat(encodePath(v.mountPoint).constData(), &st) == 0 && S_ISDIR(st.st_mode));
    });
    return volumes;
}

QString volumeRootOf(const QString &path, const QList<Volume> &volumes)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // cleanPath removes "." and ".." parts and doubled or trailing slashes, so "/mnt/a/../b" is
    // compared as "/mnt/b".
    const QString clean = QDir::cleanPath(path);
    QString best = QStringLiteral("/");
    // The longest mount point that contains the path wins, as nested mounts hide their parents;
    // example: "/home/u/x" with "/" and "/home" gives "/home/".
    for (const Volume &v : volumes)
        if (v.mountPoint.size() > best.size() && under(clean, v.mountPoint))
            best = v.mountPoint;
    // The result ends in a slash, and the root stays "/".
    return best == QLatin1String("/") ? best : best + QLatin1Char('/');
}

QString volumeRootOf(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // Only mount points matter here: no sysfs or folder look-ups on every change of folder.
    return volumeRootOf(path, parseMountInfo(readProcFile("/proc/self/mountinfo"), {}));
}

QByteArray mountPointOf(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return {};
    QByteArray p = path;
    // Trailing slashes are cut, so "/a/b/" becomes "/a/b", while "/" stays as it is.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    // The item itself is not resolved (a link lives where it is, not where it points); its
    // nearest existing folder is.
    QByteArray rest;
    QByteArray folder = p;
    // The last part is set aside unresolved; example: "/x/link" splits into the folder "/x" and
    // the rest "/link".
    if (p != "/") {
        const qsizetype slash = p.lastIndexOf('/');
        rest = p.mid(slash);
        folder = slash == 0 ? QByteArray("/") : p.left(slash);
    }
    QByteArray resolved;
    for (;;) {
        char buf[PATH_MAX];
        // Missing folders are moved from the end into rest until one resolves; if none does, the
        // walk stops at "/".
        if (::realpath(folder.constData(), buf)) {
            resolved = buf;
            break;
        }
        if (folder == "/") {
            resolved = "/";
            break;
        }
        const qsizetype slash = folder.lastIndexOf('/');
        rest.prepend(folder.mid(slash));
        folder = slash == 0 ? QByteArray("/") : folder.left(slash);
    }
    // rest is empty or starts with "/", so clearing the root avoids a doubled slash: "/" plus
    // "/file" gives "/file".
    if (resolved == "/")
        resolved.clear();
    resolved += rest;
    if (resolved.isEmpty())
        resolved = "/";

    QByteArray best = "/";
    for (const QByteArray &line : readProcFile("/proc/self/mountinfo").split('\n')) {
        // id parent major:minor root mount-point ...
        int field = 0;
        qsizetype from = 0;
        // Skips four space-separated fields to reach the fifth, the mount point; a line with fewer
        // spaces, such as the final empty one, is skipped.
        for (; field < 4 && from >= 0; ++field)
            from = line.indexOf(' ', from) >= 0 ? line.indexOf(' ', from) + 1 : -1;
        if (from < 0)
            continue;
        const qsizetype end = line.indexOf(' ', from);
        const QByteArray mount = unescapeBytes(line.mid(from, end < 0 ? -1 : end - from));
        // Only absolute mount points count, and the longest one that contains the resolved path
        // wins.
        if (mount.startsWith('/') && mount.size() > best.size() && underBytes(resolved, mount))
            best = mount;
    }
    return best;
}

QString mountPointOf(const QString &path)
{
    // The byte version does the work; encoding and decoding around it keep names that are not
    // valid UTF-8 intact.
    return decodePath(mountPointOf(encodePath(path)));
}

} // namespace core
