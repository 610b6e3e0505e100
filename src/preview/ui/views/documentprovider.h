#pragma once
// Word-processor documents (.doc, .wpd) converted to RTF by the kept headless LibreOffice into
// the preview's temporary file, then shown in the text view with the text toolbar. The
// conversion runs beside the window: a newer selection abandons an older one's result, and a
// failure (no office, a document it cannot open, a conversion stopped after 30 seconds, an
// output that is no RTF) shows nothing. While a document is prepared the text view says so,
// with the busy cursor over it. The office starts when the window opens, so that the first
// document waits for it as little as can be, and quits when the window closes.
#include "preview/engine/officeconverter.h"
#include "preview/ui/previewprovider.h"

#include <QCursor>

#include <memory>

class DocumentProvider : public PreviewProvider
{
public:
    // `setup` without a profile gets one beside the preview's temporary file.
    explicit DocumentProvider(preview::OfficeSetup setup = {});
    ~DocumentProvider() override;

    preview::PreviewKind kind() const override { return preview::PreviewKind::Document; }
    // The office starts with the view, when the window opens.
    bool makeViewEarly() const override { return true; }
    void createView(PreviewWindow &window) override;
    void load(const QString &path) override;
    void clear() override;

    // True while the document shown last is being converted.
    bool busy() const { return m_current != 0; }
    // What the text view says while a document is prepared.
    static QString preparingText();
    preview::OfficeConverter *converter() const { return m_converter.get(); }

private:
    void converted(quint64 id, bool ok);
    void setBusy(bool busy);

    preview::OfficeSetup m_setup;
    PreviewWindow *m_window = nullptr;
    std::unique_ptr<preview::OfficeConverter> m_converter;
    quint64 m_current = 0;
    bool m_busyShown = false;
    QCursor m_viewCursor; // the text view's own, put back when the document is ready
};
