#include "graphics/engine/thumbnailcache.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/regularfile.h"
#include "core/text/percentencoding.h"
#include "graphics/engine/pictureloader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace graphics {

namespace {

bool makePrivateFolder(const QByteArray &dir)
{
    // New folders get mode 0700; a folder that already exists is accepted whatever its mode.
    if (::mkdir(dir.constData(), 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && ::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes `data` to `target` through a 0600 temporary beside it, renamed into place.
bool writeAtomically(const QByteArray &target, const QByteArray &data)
{
    // The temporary lies in the target's own folder, so the rename stays on one file system and
    // replaces the entry in one step; readers never see a half-written entry.
    QByteArray temp = core::folderOf(target) + "/.qvthumb-XXXXXX";
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return false;
    const char *p = data.constData();
    qsizetype left = data.size();
    // Short writes continue from where they stopped, and EINTR retries. Any other error, or a
    // zero-byte write, ends the loop with `left` above zero.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    // The rename happens only after a clean close and a complete write; otherwise the temporary is
    // removed.
    const bool ok = ::close(fd) == 0 && left == 0 && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

} // namespace

QString thumbnailCacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails");
}

ThumbnailCache::ThumbnailCache(const QString &root) : m_root(root) {}

int ThumbnailCache::flavourSize(int requested)
{
    // A request of 100 gives 128; 129 or 600 gives 256, so entries are never larger than 256.
    return requested <= 128 ? 128 : 256;
}

QByteArray ThumbnailCache::fileUri(const QString &path)
{
    QString absolute = path;
    // A relative path is made absolute against the current folder, so the same file always gives
    // the same URI and hash. `percentEncode` leaves '/' as it is.
    if (!absolute.startsWith(QLatin1Char('/')))
        absolute = QDir::currentPath() + QLatin1Char('/') + path;
    return QByteArrayLiteral("file://") + core::percentEncode(core::encodePath(absolute), "/");
}

QString ThumbnailCache::entryPath(const QString &file, int requested) const
{
    const QByteArray hash = QCryptographicHash::hash(fileUri(file), QCryptographicHash::Md5).toHex();
    return m_root + (flavourSize(requested) == 128 ? QStringLiteral("/normal/") : QStringLiteral("/large/")) +
           QString::fromLatin1(hash) + QStringLiteral(".png");
}

Thumbnail ThumbnailCache::thumbnail(const QString &file, int requested, const std::atomic<bool> *cancel) const
{
    Thumbnail result;
    struct stat st;
    // `stat` follows links; anything that is not a regular file in the end is refused.
    if (::stat(core::encodePath(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = QStringLiteral("not a file");
        return result;
    }
    const QByteArray uri = fileUri(file);
    // Seconds as decimal text, compared byte for byte with the text stored in an entry.
    const QByteArray mtime = QByteArray::number(qint64(st.st_mtime));
    // Pictures inside the cache itself get no entries of their own.
    const bool inCache = core::encodePath(file).startsWith(core::encodePath(m_root) + '/');
    if (!inCache)
        result.entryPath = entryPath(file, requested);

    if (!inCache) {
        QFile entry;
        if (core::openRegularFile(result.entryPath, entry)) {
            // The keys hold "::", which the reader's header texts cannot carry: the picture's
            // own texts are read with it (an entry is small).
            QImageReader reader(&entry, "png");
            const QImage image = reader.read();
            // rules: text, not a path
            if (!image.isNull() && image.text(QStringLiteral("Thumb::MTime")).toLatin1() == mtime &&
                // rules: text, not a path
                image.text(QStringLiteral("Thumb::URI")).toLatin1() == uri) {
                result.image = image.convertToFormat(QImage::Format_RGB32);
                result.fromCache = true;
                return result;
            }
        }
    }

    const int side = flavourSize(requested);
    const LoadedPicture picture = loadPicture(file, QSize(side, side), cancel);
    if (!picture.ok()) {
        result.error = picture.error;
        return result;
    }
    QImage image = picture.image;
    // Keeps the side bound whatever size the loader returned.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.image = image;
    if (inCache)
        return result;

    image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::fromLatin1(mtime));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(qint64(st.st_size)));
    // These texts record the stored picture's full size, not the thumbnail's.
    image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(picture.size.width()));
    image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(picture.size.height()));
    image.setText(QStringLiteral("Software"), QStringLiteral("Quorvane"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80); // zlib level 1: a small picture, speed over the last bytes
    if (!writer.write(image))
        return result; // shown all the same, just not kept

    const QByteArray entry = core::encodePath(result.entryPath);
    const QByteArray root = core::encodePath(m_root);
    // The cache folder and any folder above it that a new account does not have yet.
    for (qsizetype slash = root.indexOf('/', 1); slash > 0; slash = root.indexOf('/', slash + 1))
        ::mkdir(root.left(slash).constData(), 0700);
    if (makePrivateFolder(root) && makePrivateFolder(core::folderOf(entry)))
        writeAtomically(entry, png);
    return result;
}

} // namespace graphics
