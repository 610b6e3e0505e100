#pragma once
// The preview of a ZIP archive: its entries in the preview's grid, read off the user-interface
// thread, with Print List and Unzip on the zip toolbar. An archive that cannot be read, or
// has no entries, shows nothing and says nothing.
#include "preview/ui/previewprovider.h"

#include <QString>
#include <memory>

class QObject;
class QPushButton;
class QToolBar;
class PreviewWindow;

class ZipListingProvider : public PreviewProvider
{
public:
    ZipListingProvider();
    ~ZipListingProvider() override;

    preview::PreviewKind kind() const override { return preview::PreviewKind::ZipListing; }
    void createView(PreviewWindow &window) override;
    void load(const QString &path) override;
    void clear() override;

    void printList();
    void unzip();
    // True while a listing is being read.
    bool isLoading() const { return m_loading; }

private:
    void show(int generation, const QString &path);

    PreviewWindow *m_window = nullptr;
    QToolBar *toolZip = nullptr;
    QPushButton *cmdPrintZip = nullptr, *cmdUnzip = nullptr;
    std::unique_ptr<QObject> m_context; // receives the finished readings; gone with the provider
    QString m_path;
    int m_generation = 0;
    bool m_loading = false;
};

// The archive part's preview kinds, for the program's provider list.
void addArchivePreviewProviders(PreviewProviderList &list);
