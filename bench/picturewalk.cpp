// Picture walk: the preview window at Fit with an 800 x 600 picture view, handed one picture
// after another as a held arrow key would (one every 33 ms, or at once when a step took
// longer); each step is timed from the hand-over to the picture shown. Prints
// "median_ms worst_ms files".
#include "graphics/ui/picturepreview.h"
#include "graphics/ui/pictureview.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/ownproviders.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_picturewalk DIR\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    PreviewProviderList providers;
    addPreviewProviders(providers);
    graphics::addPictureProviders(providers);
    PreviewWindow window(nullptr, providers);
    window.cboZoom->setCurrentIndex(0);
    window.resize(800, 640);
    window.show();
    const QStringList files = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return 1;
    // The first file makes the view; the window is then sized so that the view is 800 x 600.
    window.ShowPreview(dir.filePath(files.first()), false, 1);
    auto *provider =
        dynamic_cast<graphics::PicturePreviewProvider *>(window.provider(preview::PreviewKind::Picture));
    while (provider->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QSize view = provider->view()->size();
    window.resize(window.width() + 800 - view.width(), window.height() + 600 - view.height());
    QCoreApplication::processEvents();

    std::vector<double> ms;
    for (const QString &name : files) {
        QElapsedTimer t;
        t.start();
        window.ShowPreview(dir.filePath(name), false, 1);
        while (provider->isLoading() || !provider->view()->hasPicture())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        provider->view()->viewport()->repaint();
        const double took = t.nsecsElapsed() / 1e6;
        ms.push_back(took);
        if (took < 33)
            QThread::msleep(ulong(33 - took));
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("%.1f %.1f %zu\n", median, sorted.back(), ms.size());
    return 0;
}
