// Quorvane: the program entry.
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "app/ui/sessionend.h"
#include "app/ui/splashwindow.h"
#include "core/time/localzone.h"
#include "explorer/ui/explorerwindow.h"
#include "preview/ui/views/mediaprovider.h"
#include "preview/ui/views/webpageprovider.h"

#include <QTimer>

int main(int argc, char **argv)
{
    core::pinLocalTimeZone();
    WebPageProvider::allowRunningAsRoot();
    MediaProvider::pinBackend();
    Application app(argc, argv);
    auto *splash = new SplashWindow;
    splash->show();
    splash->repaint();
    Application::processEvents();

    MainWindow main;
    // A logout or shutdown closes the main window as the user would: its settings are saved.
    SessionEndSignals sessionEnd;
    QObject::connect(&sessionEnd, &SessionEndSignals::received, &main, &MainWindow::endSession);
    QObject::connect(&main, &MainWindow::sessionEnded, &app, &QCoreApplication::quit);
    splash->closeWhenRestored(&main);
    if (qEnvironmentVariableIsSet("QUORVANE_QUIT_WHEN_READY")) {
        // For the start-up benchmark: quit once the first listing is complete.
        QObject::connect(&main, &MainWindow::explorerWindowsChanged, &main, [&main] {
            if (ExplorerWindow *c = main.activeExplorer())
                QObject::connect(c, &ExplorerWindow::listFillComplete, &main,
                                 [] { QTimer::singleShot(0, qApp, &QApplication::quit); });
        });
    }
    main.show();
    return app.exec();
}
