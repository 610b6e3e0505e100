#include "preview/ui/views/spreadsheetprovider.h"

#include "core/job/jobrunner.h"
#include "preview/engine/spreadsheetreader.h"
#include "preview/ui/previewwindow.h"

#include <QToolBar>

SpreadsheetProvider::SpreadsheetProvider() : m_runners(std::make_unique<QObject>()) {}

// Deleting the runners cancels their reads and waits for them.
SpreadsheetProvider::~SpreadsheetProvider() = default;

void SpreadsheetProvider::load(const QString &path)
{
    abandon();
    auto *runner = new core::JobRunner(
        std::make_unique<preview::SpreadsheetJob>(path), [](preview::SpreadsheetJob &job) { job.run(); },
        m_runners.get());
    runner->setDescription(QStringLiteral("spreadsheet preview"), QStringLiteral("spreadsheet previews"));
    m_current = runner;
    QObject::connect(runner, &core::JobRunner::ended, runner, [this, runner] {
        runner->deleteLater();
        if (runner != m_current)
            return; // a newer selection took its place
        m_current = nullptr;
        auto &job = static_cast<preview::SpreadsheetJob &>(runner->job());
        // A file that is no workbook leaves the grid hidden, silently.
        if (!job.succeeded())
            return;
        m_window->showGrid(job.takeTable());
        m_window->toolText->show();
    });
    runner->start();
}

void SpreadsheetProvider::clear()
{
    abandon();
}

void SpreadsheetProvider::abandon()
{
    if (m_current)
        m_current->cancel();
    m_current = nullptr;
}
