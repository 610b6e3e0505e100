// Sort and filter benchmark on a shown list. "sortlist sort DIR RUNS": time to re-sort the
// filled list of DIR by each of the five modes in turn (median of RUNS rounds), with the
// longest event-loop stall and the resident memory the sorted list holds per entry (its
// collation keys included). "sortlist filter DIR RUNS INCLUDE EXCLUDE": time from applying
// the filters to the list's refill completing.
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "rss.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs `start` and waits for `signal` of `sender`; returns seconds and widens `stallMs`
// to the longest gap between two 1 ms ticks of the event loop meanwhile.
template <typename Sender, typename Signal>
double timed(Sender *sender, Signal signal, const std::function<void()> &start, double &stallMs)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QElapsedTimer t, gap;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stallMs = std::max(stallMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    t.start();
    gap.start();
    ticker.start();
    start();
    loop.exec();
    return t.nsecsElapsed() / 1e9;
}

void settle(ExplorerWindow *child)
{
    while (child->isFilling())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_sortlist sort DIR RUNS | filter DIR RUNS INCLUDE EXCLUDE\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    const QByteArray what = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const int runs = std::max(1, atoi(argv[3]));
    MainWindow main;
    main.show();
    while (!main.activeExplorer() || main.activeExplorer()->isFilling())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ExplorerWindow *child = main.activeExplorer();
    explorer::FileListView *list = child->list();
    QCoreApplication::processEvents();
    const long before = rssKb();
    child->navigateTo(dir);
    settle(child);

    std::vector<double> times;
    double stall = 0;
    if (what == "sort") {
        for (int r = 0; r < runs; ++r) {
            double total = 0;
            for (int mode : {2, 3, 4, 0, 1})
                total += timed(
                    list->model(), &explorer::FileListModel::sortComplete, [&] { list->setSortMode(mode); },
                    stall);
            times.push_back(total);
        }
    } else if (what == "filter" && argc >= 6) {
        const QString include = QString::fromLocal8Bit(argv[4]), exclude = QString::fromLocal8Bit(argv[5]);
        for (int r = 0; r < runs; ++r) {
            child->applyFilters(QString(), QString());
            settle(child);
            times.push_back(timed(
                child, &ExplorerWindow::listFillComplete, [&] { child->applyFilters(include, exclude); },
                stall));
            settle(child);
        }
    } else {
        std::fprintf(stderr, "unknown benchmark %s\n", what.constData());
        return 2;
    }
    std::sort(times.begin(), times.end());
    // What the list holds once the work behind the last sort is done (the rows in the old
    // order are dropped on a worker thread).
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const double bytesPerEntry = list->count() ? (rssKb() - before) * 1024.0 / list->count() : 0;
    std::printf("%.4f %d %.1f %.1f\n", times[times.size() / 2], list->count(), stall, bytesPerEntry);
    return list->count() > 0 ? 0 : 1;
}
