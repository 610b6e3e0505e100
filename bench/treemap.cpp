// Treemap benchmark helper.
//   bench_treemap DIR   scans DIR once with its files recorded, then prints one line:
//   the median seconds of layout plus cushion shading to 1920x1080 (2 threads) of the whole
//   tree, the same for a zoom into its biggest folder, and the event loop's longest stall (ms)
//   while the map view draws both.
#include "foldersize/engine/treemapmodel.h"
#include "foldersize/ui/treemapview.h"
#include "stallmeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>

namespace {

double medianDraw(const foldersize::TreemapModel &model, qint32 root, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        foldersize::TreemapOptions layout;
        layout.root = root;
        const auto tiles = foldersize::layoutTreemap(model.items(), QRectF(0, 0, 1920, 1080), layout);
        QImage image(1920, 1080, QImage::Format_RGB32);
        foldersize::shadeTreemap(image, tiles, model.tileColours(tiles), {true, 2});
        times.push_back(double(t.nsecsElapsed()) / 1e9);
        if (i == 0)
            std::fprintf(stderr, "%zu tiles\n", tiles.size());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_treemap DIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    auto data = std::make_shared<foldersize::TreemapData>();
    data->scan = std::make_unique<foldersize::FolderScan>(QByteArray(argv[1]));
    data->scan->setRecordFiles(true);
    data->scan->run();
    data->model = foldersize::TreemapModel(*data->scan);
    const auto &items = data->model.items();
    if (items.empty())
        return 1;
    std::fprintf(stderr, "%zu files\n", data->scan->files().size());
    // The zoom target: the root's biggest subfolder.
    qint32 zoom = 0;
    for (qint32 c = items[0].firstChild; c < items[0].firstChild + items[0].childCount; ++c)
        if (items[size_t(c)].folder && (zoom == 0 || items[size_t(c)].bytes > items[size_t(zoom)].bytes))
            zoom = c;
    const double whole = medianDraw(data->model, 0, 5);
    const double zoomed = medianDraw(data->model, zoom, 5);

    foldersize::TreemapView view;
    view.resize(1920, 1080 + 60);
    view.show();
    for (int i = 0; i < 10; ++i) // the window's first appearance is not the map's doing
        QApplication::processEvents();
    QEventLoop loop;
    QObject::connect(&view, &foldersize::TreemapView::pictureReady, &loop, &QEventLoop::quit);
    StallMeter meter;
    view.setData(data);
    loop.exec();
    view.zoomTo(zoom);
    loop.exec();
    std::printf("%.4f %.4f %lld\n", whole, zoomed, (long long)meter.worstMs());
    return 0;
}
