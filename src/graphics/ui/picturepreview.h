#pragma once
// The picture view of the preview window (the provider of PreviewKind::Picture): the picture
// at the zoom chosen in the picture toolbar ("Fit" or a percentage, kept for later pictures),
// its stored size in the size text, Print at the chosen width with the path above it, and
// Convert for the file shown. Pictures are decoded off the user interface's thread, at the
// size shown; a newer file cancels the decode of an older one. Print decodes the picture there
// too, at the size printed, and prints it when it comes.
#include "preview/ui/previewprovider.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <atomic>
#include <map>
#include <memory>

class QPrinter;
class QThreadPool;

namespace graphics {

class PictureView;

class PicturePreviewProvider : public PreviewProvider
{
public:
    PicturePreviewProvider();
    ~PicturePreviewProvider() override;

    preview::PreviewKind kind() const override { return preview::PreviewKind::Picture; }
    void createView(PreviewWindow &window) override;
    void load(const QString &path) override;
    void clear() override;

    PictureView *view() const;
    // Applies the zoom chosen in the toolbar (the zoom rule).
    void applyZoom();
    // Print: the print dialog, then one page. Nothing without a picture.
    void print();
    // True while a decode is on its way.
    bool isLoading() const { return m_loading; }
    // True while a picture chosen for printing is being decoded.
    bool isPrinting() const { return !m_prints.empty(); }

private:
    struct Request;
    void startDecode(const QString &path, bool clearFirst);
    void decoded(quint64 generation, const QString &path, const QImage &image, QSize stored, bool ok);
    // The size the picture must be decoded at for the zoom shown; invalid for its full size.
    QSize wantedDecodeSize(QSize stored) const;
    void ensureResolution();
    void printDecoded(quint64 id, const QImage &image);

    PreviewWindow *m_window = nullptr;
    QPointer<PictureView> m_view;
    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_generation = 0;
    QString m_path;
    bool m_loading = false;
    // Prints waiting for their pictures, by their number; the flag stops their decodes.
    struct PrintJob
    {
        std::unique_ptr<QPrinter> printer;
        QString path; // the file's path as printed above the picture
        double widthInches = 0;
    };
    std::map<quint64, PrintJob> m_prints;
    quint64 m_printCount = 0;
    std::shared_ptr<std::atomic<bool>> m_printCancel;
};

// Prints `picture` (of `stored` pixels) on `printer`: `path` at (0.5, 0.5) inches in Arial
// 10 points, the picture `widthInches` wide at (0.5, 0.8) inches, its height after its aspect
// ratio. False when the printer could not be started.
bool printPicture(QPrinter &printer, const QString &path, const QImage &picture, double widthInches);

// Adds the picture view to a preview's providers.
void addPictureProviders(PreviewProviderList &list);

} // namespace graphics
