// Listing benchmark: time from navigating an explorer window to its list's fill
// completing, the resident memory the listing adds per entry, and the longest stall
// of the event loop during the fill (and, given SETTLE_MS, for that long after it, while
// the view lays the rows out and paints them), with the CPU time the UI thread itself
// spent in its longest turn. "listing readdir DIR" runs the plain readdir + stat loop that
// is the physical limit.
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "rss.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// The CPU time this thread has used: a stall's own work, apart from the time a loaded
// machine keeps the thread waiting for a processor.
static double threadCpuMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int readdirLoop(const char *dir)
{
    QElapsedTimer t;
    t.start();
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    DIR *d = fdopendir(fd);
    long n = 0;
    struct stat st;
    while (struct dirent *de = readdir(d)) {
        if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            ++n;
    }
    closedir(d);
    std::printf("%ld %.4f\n", n, t.nsecsElapsed() / 1e9);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "readdir")
        return readdirLoop(argv[2]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_listing ours DIR [RUNS [SETTLE_MS]]\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const int runs = argc >= 4 ? atoi(argv[3]) : 5;
    const int settleMs = argc >= 5 ? atoi(argv[4]) : 0;
    MainWindow main;
    main.show();
    QTimer::singleShot(0, [] {});
    while (!main.activeExplorer() || main.activeExplorer()->isFilling())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ExplorerWindow *child = main.activeExplorer();
    QTemporaryDir empty;

    std::vector<double> times;
    double maxStall = 0, maxStallCpu = 0;
    long addedKb = 0;
    for (int i = 0; i < runs; ++i) {
        child->navigateTo(empty.path());
        while (child->isFilling())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const long before = rssKb();

        QElapsedTimer stall;
        double worst = 0, worstCpu = 0;
        double cpuAtTick = threadCpuMs();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worst = std::max(worst, stall.nsecsElapsed() / 1e6);
            stall.restart();
            const double cpu = threadCpuMs();
            worstCpu = std::max(worstCpu, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });
        QEventLoop loop;
        QObject::connect(child, &ExplorerWindow::listFillComplete, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        stall.start();
        cpuAtTick = threadCpuMs();
        ticker.start();
        child->navigateTo(dir);
        loop.exec();
        const double secs = t.nsecsElapsed() / 1e9;
        if (settleMs > 0) {
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < settleMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ticker.stop();
        // Paint once so what the user would see is part of the memory figure.
        child->list()->currentView()->viewport()->repaint();
        QCoreApplication::processEvents();
        if (i == 0)
            addedKb = rssKb() - before;
        times.push_back(secs);
        maxStall = std::max(maxStall, worst);
        maxStallCpu = std::max(maxStallCpu, worstCpu);
        if (child->list()->count() == 0) {
            std::fprintf(stderr, "listing came back empty\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const int count = child->list()->count();
    std::printf("%.4f %d %.1f %.1f %.1f\n", times[times.size() / 2], count, addedKb * 1024.0 / count,
                maxStall, maxStallCpu);
    return 0;
}
