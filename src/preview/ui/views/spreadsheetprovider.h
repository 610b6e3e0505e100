#pragma once
// Spreadsheets (.xls) in the shared grid with the text toolbar (find, print): the used range of
// the first worksheet, columns lettered from A and rows numbered from 1. The workbook is read
// off the user-interface thread; a newer selection abandons an older read.
#include "preview/ui/previewprovider.h"

#include <QObject>

#include <memory>

namespace core {
class JobRunner;
}

class SpreadsheetProvider : public PreviewProvider
{
public:
    SpreadsheetProvider();
    ~SpreadsheetProvider() override;

    preview::PreviewKind kind() const override { return preview::PreviewKind::Spreadsheet; }
    void createView(PreviewWindow &window) override { m_window = &window; }
    void load(const QString &path) override;
    void clear() override;

    // True while the workbook shown last is still being read.
    bool busy() const { return m_current != nullptr; }

private:
    void abandon();

    PreviewWindow *m_window = nullptr;
    // Owns the runners: an abandoned read ends on its own; the last ones are waited for here.
    std::unique_ptr<QObject> m_runners;
    core::JobRunner *m_current = nullptr;
};
