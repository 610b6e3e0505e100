// Folder size benchmark helper.
//   bench_foldersize scan DIR   runs the scan engine to its finished rows
//   bench_foldersize sort DIR   opens the report window on DIR and prints the slowest sort
//                               of the table over every column and both directions (seconds)
#include "core/fs/pathcodec.h"
#include "foldersize/engine/folderscan.h"
#include "foldersize/ui/foldersizewindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableWidget>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_foldersize scan|sort DIR\n");
        return 2;
    }
    if (std::strcmp(argv[1], "scan") == 0) {
        foldersize::FolderScan scan(argv[2]);
        scan.run();
        std::printf("%lld folders\n", (long long)scan.rows().size());
        return 0;
    }
    QApplication app(argc, argv);
    FolderSizeWindow w(core::decodePath(QByteArray(argv[2])));
    QEventLoop loop;
    QObject::connect(&w, &FolderSizeWindow::scanFinished, &loop, &QEventLoop::quit);
    w.show();
    loop.exec();
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("Grid1"));
    double slowest = 0;
    for (int column : {1, 2, 3, 4, 0}) {
        for (int pass = 0; pass < 2; ++pass) {
            QElapsedTimer t;
            t.start();
            w.sortOnColumn(column);
            QApplication::processEvents(); // the repaint belongs to the sort
            slowest = std::max(slowest, t.nsecsElapsed() / 1e9);
            std::fprintf(stderr, "column %d: %.4f\n", column, t.nsecsElapsed() / 1e9);
        }
    }
    std::fprintf(stderr, "%d rows\n", grid->rowCount());
    std::printf("%.4f\n", slowest);
    return 0;
}
