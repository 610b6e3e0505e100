/*
 * Shows a local HTML or XML file in a web view held to that one file. createView builds the
 * profile, the request interceptor, the page and the print toolbar. Every request other than a
 * data: address or the allowed file is blocked, and every navigation other than the main frame
 * going to that file is refused. load sets the allowed address before it sets the URL. The view's
 * load signals keep m_loaded current, and printPage checks it together with m_printing, so only a
 * loaded page prints and only one print runs at a time.
 */
#include "preview/ui/views/webpageprovider.h"

#include "core/fs/pathcodec.h"
#include "preview/ui/previewwindow.h"
#include "widgets/gridprinter.h"

#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <memory>
#include <unistd.h>

namespace preview {

// Lets through the requests for the file shown and data: addresses embedded in it.
class OnlyFileInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    QUrl allowed;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        // The fragment is dropped before comparing, so an anchor inside the file such as
        // page.html#top still passes.
        if (url.scheme() != QLatin1String("data") && url.adjusted(QUrl::RemoveFragment) != allowed)
            info.block(true);
    }
};

namespace {
// A page that stays on its file: links, forms and scripts cannot take it elsewhere, and it
// opens no windows.
class FilePage : public QWebEnginePage
{
public:
    FilePage(QWebEngineProfile *profile, const OnlyFileInterceptor *interceptor, QObject *parent)
        : QWebEnginePage(profile, parent), m_interceptor(interceptor)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Subframes are always refused; the main frame may only go to the allowed file, with any
        // fragment ignored.
        return isMainFrame && url.adjusted(QUrl::RemoveFragment) == m_interceptor->allowed;
    }
    // Returning null refuses every request for a new window or tab.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    const OnlyFileInterceptor *m_interceptor;
};
} // namespace

} // namespace preview

WebPageProvider::WebPageProvider() = default;

// Both members are QPointers, so if the window has already destroyed them these deletes get null
// and do nothing.
WebPageProvider::~WebPageProvider()
{
    // The page must go before the profile it was made with.
    delete m_view;
    delete m_profile;
}

QUrl WebPageProvider::fileUrl(const QString &path)
{
    const QByteArray bytes = core::encodePath(path);
    // A name whose encoded bytes equal its UTF-8 form takes the ordinary local-file address.
    if (bytes == path.toUtf8())
        return QUrl::fromLocalFile(path);
    return QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(QString::fromLatin1(bytes), "/"));
}

void WebPageProvider::allowRunningAsRoot()
{
    // Only an effective user id of 0 sets it, and a value the environment already holds is left as
    // it is.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void WebPageProvider::createView(PreviewWindow &window)
{
    m_window = &window;
    allowRunningAsRoot();
    // An off-the-record profile: pages leave no cache or history on disk.
    m_profile = new QWebEngineProfile(&window);
    m_interceptor = new preview::OnlyFileInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    QWebEngineSettings *s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);

    m_view = new QWebEngineView(&window);
    m_view->setObjectName(QStringLiteral("WebBrowser1"));
    m_view->setPage(new preview::FilePage(m_profile, m_interceptor, m_view));
    // The flag is reset at each load start and set only by a successful finish, so a failed load
    // keeps printing off.
    QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] { m_loaded = false; });
    QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) { m_loaded = ok; });
    QObject::connect(m_view, &QWebEngineView::printRequested, m_view, [this] { printPage(); });
    window.addView(m_view);

    m_toolBar = window.makeToolBar("toolHTML");
    QPushButton *print = window.makeButton(m_toolBar, "cmdPrintHTML", QStringLiteral("&Print"));
    m_toolBar->addSeparator();
    QObject::connect(print, &QPushButton::clicked, m_view, [this] { printPage(); });
}

void WebPageProvider::load(const QString &path)
{
    const QUrl url = fileUrl(path);
    // Set before setUrl, since the interceptor and the page check the very first request against
    // it.
    m_interceptor->allowed = url;
    m_loaded = false;
    m_view->setUrl(url);
    m_view->show();
    m_toolBar->show();
}

void WebPageProvider::printPage()
{
    // Nothing to print until a page has loaded.
    if (!m_view || !m_loaded || m_printing)
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!widgets::choosePrinter(printer.get(), m_window))
        return;
    // m_printing stays set until printFinished. The lambda holds the printer's shared pointer,
    // which keeps the printer alive until then, and disconnects itself, so each print leaves no
    // handler behind.
    m_printing = true;
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(m_view, &QWebEngineView::printFinished, m_view, [this, printer, conn](bool) {
        QObject::disconnect(*conn);
        m_printing = false;
    });
    m_view->print(printer.get());
}
