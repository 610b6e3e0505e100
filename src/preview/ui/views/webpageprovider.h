#pragma once
// HTML and XML files in an embedded browser (WebBrowser1) with the page toolbar (toolHTML).
// The page shows the file and nothing else: no scripts, no loads of other addresses or other
// local files, no navigation away, and no cache or history left on disk.
#include "preview/ui/previewprovider.h"

#include <QPointer>
#include <QUrl>

class QPushButton;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

namespace preview {
class OnlyFileInterceptor;
}

class WebPageProvider : public PreviewProvider
{
public:
    WebPageProvider();
    ~WebPageProvider() override;

    preview::PreviewKind kind() const override { return preview::PreviewKind::WebPage; }
    void createView(PreviewWindow &window) override;
    void load(const QString &path) override;
    // The browser takes a good part of a second to start.
    bool makeViewEarly() const override { return true; }

    // The page's own print, once it has loaded; one print at a time.
    void printPage();

    // The address of a local file; names that are not valid UTF-8 keep their bytes.
    static QUrl fileUrl(const QString &path);

    // Run as root, the web engine refuses to start with its sandbox and ends the whole program.
    // Then it is started without the sandbox: the page is a local file shown with scripts off,
    // loading nothing else. Takes effect before the first web view is made; the program calls
    // it at start, while it has one thread, and the first view calls it again for any other.
    static void allowRunningAsRoot();

private:
    PreviewWindow *m_window = nullptr;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<QToolBar> m_toolBar;
    preview::OnlyFileInterceptor *m_interceptor = nullptr;
    bool m_loaded = false;
    bool m_printing = false;
};
