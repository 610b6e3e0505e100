// Preview walk: an explorer window on a folder of mixed files with the preview window open. The
// selection moves down one file at a time as a held arrow key does (one key every 33 ms, or at
// once when a step took longer), and each step is timed from the key press to the preview having
// shown the file and painted. Prints "median_ms worst_ms total_seconds files".
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "preview/ui/previewwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

static void waitFilled(ExplorerWindow *child)
{
    while (child->isFilling())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

static void pressDown(QWidget *view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
}

int main(int argc, char **argv)
{
    if (argc < 3 || QByteArray(argv[1]) != "walk") {
        std::fprintf(stderr, "usage: bench_preview walk DIR\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);

    MainWindow main;
    main.resize(1280, 800);
    main.show();
    while (!main.activeExplorer())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ExplorerWindow *child = main.activeExplorer();
    waitFilled(child);
    child->navigateTo(dir);
    waitFilled(child);
    main.command("actPreview")->trigger();
    main.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(child->parentWidget()));
    QAbstractItemView *view = child->list()->currentView();
    view->setFocus();
    QCoreApplication::processEvents();
    const int files = child->list()->count();
    if (!main.previewWindow() || files < 2) {
        std::fprintf(stderr, "no preview window or no files\n");
        return 1;
    }
    view->setCurrentIndex(view->model()->index(0, 0));
    child->list()->setSelected(0, true);
    QCoreApplication::processEvents();

    std::vector<double> times;
    const bool verbose = qEnvironmentVariableIsSet("QV_BENCH_VERBOSE"); // one line per step
    QElapsedTimer repeat;
    for (int row = 1; row < files; ++row) {
        const QString path = child->list()->model()->fullPath(row);
        QElapsedTimer t;
        t.start();
        repeat.start();
        pressDown(view);
        const double tKey = t.nsecsElapsed() / 1e6;
        while (main.previewWindow()->PreviewFile != path) {
            QCoreApplication::processEvents();
            if (main.previewWindow()->PreviewFile != path && t.elapsed() > 10000) {
                std::fprintf(stderr, "row %d was not shown\n", row);
                return 1;
            }
        }
        const double tShown = t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(); // the paint of what was shown
        times.push_back(t.nsecsElapsed() / 1e6);
        if (verbose)
            std::fprintf(stderr, "%8.2f %8.2f %8.2f %s\n", times.back(), tKey, tShown,
                         qPrintable(QFileInfo(path).fileName()));
        // The next key repeat: the rest of 33 ms, with the event loop running meanwhile.
        while (repeat.elapsed() < 33)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 33 - int(repeat.elapsed()));
    }
    double total = 0;
    for (double ms : times)
        total += ms;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%.2f %.2f %.4f %d\n", sorted[sorted.size() / 2], sorted.back(), total / 1000, files);
    return 0;
}
