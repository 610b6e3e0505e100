// quorvane-cli thumbnail: makes or refreshes the shared thumbnail cache's entries of pictures
// (the ones the Thumbnails window and other desktop programs use) and prints their paths.
#include "cli.h"

#include "core/fs/pathcodec.h"
#include "graphics/engine/thumbnailcache.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

namespace {

int runThumbnail(const QStringList &args)
{
    const char *name = "thumbnail";
    int size = 128;
    QStringList files;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--size")) {
            bool ok = false;
            if (++i >= args.size() || (size = args[i].toInt(&ok), !ok) || size < 1 || size > 256)
                return cli::usage(name);
        } else if (options && a.startsWith(QLatin1String("--"))) {
            return cli::usage(name);
        } else {
            files << a;
        }
    }
    if (files.isEmpty())
        return cli::usage(name);
    const graphics::ThumbnailCache cache;
    // Made side by side on every core, printed in the order given.
    const QList<graphics::Thumbnail> made = QtConcurrent::blockingMapped(
        files, [&cache, size](const QString &file) { return cache.thumbnail(file, size); });
    int rc = cli::Ok;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (made[i].ok() && !made[i].entryPath.isEmpty()) {
            cli::outBytes(core::encodePath(made[i].entryPath) + '\n');
        } else {
            cli::err(QStringLiteral("quorvane-cli thumbnail: cannot make a thumbnail of %1").arg(files[i]));
            rc = cli::Failed;
        }
    }
    return rc;
}

const cli::Registrar registrar({"thumbnail", "thumbnail [--size N] FILE...", runThumbnail});

} // namespace
