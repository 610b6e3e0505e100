// Zip listing in the preview: the real preview window, offscreen, shows an archive's listing.
// A 1 ms timer measures how long the event loop goes without turning while the listing is read
// and handed to the grid. Prints "seconds max_stall_ms rows".
#include "archive/ui/zippreview.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "preview/engine/gridtable.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/gridview.h"

#include "stallmeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ziplist ARCHIVE\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const QString zip = QString::fromLocal8Bit(argv[1]);
    auto settings =
        std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
    PreviewProviderList providers;
    addArchivePreviewProviders(providers);
    PreviewWindow window(settings.get(), providers);
    window.resize(900, 700);
    window.show();
    QCoreApplication::processEvents();

    StallMeter meter;
    window.ShowPreview(zip, false, 100);
    auto *provider = static_cast<ZipListingProvider *>(window.provider(preview::PreviewKind::ZipListing));
    // Until the rows are in and painted once more.
    while (!provider || provider->isLoading() || window.grid()->isHidden())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    window.grid()->repaint();
    QCoreApplication::processEvents();
    std::printf("%.4f %lld %d\n", meter.seconds(), static_cast<long long>(meter.worstMs()),
                window.grid()->gridModel()->rowCount());
    return 0;
}
