#pragma once
// PDF files in a QPdfView (objectName "PdfView"), made at the first PDF and kept for every later
// one. The view has no toolbar; it brings its own navigation and printing: every page in one
// scrolled column, zoom with Ctrl+wheel, and Print in its context menu.
#include "preview/ui/previewprovider.h"

#include <QFile>
#include <QPointer>

class QPdfDocument;
class QPdfView;
class QPrinter;

class PdfProvider : public PreviewProvider
{
public:
    ~PdfProvider() override;

    preview::PreviewKind kind() const override { return preview::PreviewKind::Pdf; }
    void createView(PreviewWindow &window) override;
    // A locked or damaged file throws with the view hidden.
    void load(const QString &path) override;

    QPdfView *view() const;
    // Prints every page of the shown document, each fitted to the printable area; the number
    // of pages printed, or -1 when the printer could not be started.
    int print(QPrinter *printer) const;

private:
    void printWithDialog();

    QPointer<QPdfView> m_view;
    QPdfDocument *m_document = nullptr; // owned by the view
    // The document reads its pages from this file on demand, so it stays open while shown.
    QFile m_file;
};
