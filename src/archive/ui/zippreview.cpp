/*
 * Shows a ZIP archive's entries in a preview window. load reads the directory and builds the grid
 * table on a worker thread, then hands the table to the window on the GUI thread. A generation
 * counter, raised by every load and clear, discards readings that were superseded. m_context is
 * the parent of every watcher and the receiver of every connection, so a reading that finishes
 * after the provider is gone reaches nothing. createView must run before load, because the
 * finished handler uses m_window and toolZip.
 */
#include "archive/ui/zippreview.h"

#include "archive/engine/ziparchive.h"
#include "archive/ui/unzipdialog.h"
#include "preview/ui/previewwindow.h"
#include "widgets/gridprinter.h"

#include <QFutureWatcher>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QtConcurrent>

namespace {
// The table is made on the worker too: 100,000 rows of formatted text would stall the window.
using Listing = std::optional<preview::GridTable>;
} // namespace

ZipListingProvider::ZipListingProvider() : m_context(std::make_unique<QObject>()) {}

ZipListingProvider::~ZipListingProvider() = default;

void ZipListingProvider::createView(PreviewWindow &window)
{
    m_window = &window;
    toolZip = window.makeToolBar("toolZip");
    cmdPrintZip = window.makeButton(toolZip, "cmdPrintZip", QStringLiteral("&Print List"));
    cmdUnzip = window.makeButton(toolZip, "cmdUnzip", QStringLiteral("&Unzip"));
    QObject::connect(cmdPrintZip, &QPushButton::clicked, m_context.get(), [this] { printList(); });
    QObject::connect(cmdUnzip, &QPushButton::clicked, m_context.get(), [this] { unzip(); });
}

void ZipListingProvider::load(const QString &path)
{
    // The generation is captured by value. If A is loaded as generation 1 and B as generation 2,
    // and A then finishes, 1 != 2 and A's result is dropped.
    const int generation = ++m_generation;
    m_path = path;
    m_loading = true;
    // The directory of a large archive takes a while: read it on a worker, show it in one step.
    auto *watcher = new QFutureWatcher<Listing>(m_context.get());
    QObject::connect(watcher, &QFutureWatcher<Listing>::finished, m_context.get(),
                     [this, watcher, generation, path] {
                         // The watcher is released on every path, including a superseded one.
                         watcher->deleteLater();
                         if (generation != m_generation)
                             return; // another file is shown meanwhile
                         m_loading = false;
                         Listing listing = watcher->result();
                         // An unreadable or empty archive leaves the grid and the zip toolbar as
                         // they were, with loading already ended.
                         if (!listing)
                             return; // nothing shown, no message
                         m_window->showGrid(std::move(*listing));
                         toolZip->show();
                     });
    // The worker captures only a copy of the path, never this, so it touches no provider state.
    watcher->setFuture(QtConcurrent::run([path]() -> Listing {
        const auto entries = archive::readZipListing(path);
        if (!entries || entries->isEmpty())
            return std::nullopt;
        return archive::zipListingTable(*entries);
    }));
}

void ZipListingProvider::clear()
{
    // Raising the generation makes any reading in flight be ignored when it finishes.
    ++m_generation;
    m_loading = false;
}

void ZipListingProvider::printList()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!widgets::choosePrinter(&printer, m_window))
        return;
    m_window->grid()->printTable(&printer, QStringLiteral("Contents of ") + m_path);
}

void ZipListingProvider::unzip()
{
    // Unzip works on the window's PreviewFile, not on m_path.
    UnzipDialog::execute(m_window->PreviewFile, true, m_window, m_window->runningJobs());
}

void addArchivePreviewProviders(PreviewProviderList &list)
{
    list.add<ZipListingProvider>();
}
