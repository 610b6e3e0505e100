// Previews the web page named by its argument in a preview window, as the program does, then
// prints the page's text and, a moment later, "still running", and exits 0. Started by the
// preview window's test to see a web page open where the web engine could end the process.
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "preview/ui/previewwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc < 2)
        return 2;
    const QString page = QString::fromLocal8Bit(argv[1]);
    core::SettingsStore settings(QStringLiteral("frmMain"), core::mainFormSettings());
    PreviewWindow window(&settings);
    window.resize(640, 400);
    window.show();
    window.ShowPreview(page, false, QFileInfo(page).size());
    auto *view = window.findChild<QWebEngineView *>(QStringLiteral("WebBrowser1"));
    if (!view)
        return 3;
    QObject::connect(view, &QWebEngineView::loadFinished, &app, [view](bool ok) {
        if (!ok)
            QCoreApplication::exit(4);
        view->page()->toPlainText([](const QString &text) {
            std::printf("%s\n", text.toUtf8().constData());
            std::fflush(stdout);
            QTimer::singleShot(1000, qApp, [] {
                std::printf("still running\n");
                QCoreApplication::exit(0);
            });
        });
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(5); });
    return app.exec();
}
