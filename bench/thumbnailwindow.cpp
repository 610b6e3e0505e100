// The Thumbnails window on a folder of pictures with an empty thumbnail cache: the real window,
// offscreen, makes every thumbnail. A 1 ms timer measures how long the event loop goes without
// turning meanwhile. Prints "seconds max_stall_ms pictures".
#include "graphics/ui/thumbnailwindow.h"
#include "graphics/ui/thumbnailgrid.h"

#include "stallmeter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_thumbnailwindow DIR\n");
        return 2;
    }
    QTemporaryDir config, cache;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QStringList selection;
    for (const QString &name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        selection << dir.filePath(name);
    if (selection.isEmpty())
        return 1;

    StallMeter meter;
    ThumbnailWindow window(dir.path(), selection);
    window.resize(900, 700);
    window.show();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    while (window.pendingThumbnails() > 0);
    window.ImageM1->repaint();
    QCoreApplication::processEvents();
    std::printf("%.4f %lld %d\n", meter.seconds(), static_cast<long long>(meter.worstMs()),
                window.ImageM1->count());
    return 0;
}
