// Quorvane: the program entry.
#include "app/ui/application.h"
#include "app/ui/desktoprequests.h"
#include "app/ui/filemanagerservice.h"
#include "app/ui/mainwindow.h"
#include "app/ui/sessionend.h"
#include "app/ui/splashwindow.h"
#include "core/fs/pathcodec.h"
#include "core/time/localzone.h"
#include "desktop/engine/fileclipboard.h"
#include "desktop/engine/fileuris.h"
#include "explorer/ui/explorerwindow.h"
#include "preview/ui/views/mediaprovider.h"
#include "preview/ui/views/webpageprovider.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The running copy's own bus name: a second start hands its folders to the holder.
const QString kOwnName = QStringLiteral("org.quorvane.Quorvane");

struct Arguments
{
    QStringList paths;
    bool missing = false;
    bool newWindow = false;
};

// Paths and file URIs as bytes, relative paths from the current folder; Qt has taken its own
// options out already.
Arguments readArguments(int argc, char **argv)
{
    Arguments a;
    const QByteArray cwd = core::encodePath(QDir::currentPath());
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--new-window") {
            a.newWindow = true;
            continue;
        }
        QByteArray path;
        if (arg.left(5).toLower() == "file:")
            path = desktop::bytePathFromFileUri(arg);
        else if (!arg.isEmpty())
            path = arg.startsWith('/') ? arg : cwd + '/' + arg;
        struct stat st;
        if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
            std::fprintf(stderr, "quorvane: %s: no such file or folder\n", arg.constData());
            a.missing = true;
            continue;
        }
        // "." and ".." of a typed path resolved as the shell user meant them; URIs have none.
        a.paths << QDir::cleanPath(core::decodePath(path));
    }
    return a;
}

// The id of the user action that started this process, for the running copy to come to the
// front with. Read before the application object is made: Qt's X11 connection takes
// DESKTOP_STARTUP_ID out of the environment for this process's own first window.
QString launchStartupId()
{
    return qEnvironmentVariable("XDG_ACTIVATION_TOKEN", qEnvironmentVariable("DESKTOP_STARTUP_ID"));
}

// Gives the paths to a running copy; false when none runs (this process then holds the name)
// or it did not answer.
bool handOver(const QStringList &paths, const QString &startupId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto reply = bus.interface()->registerService(kOwnName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceRegistered || paths.isEmpty())
        return false;
    QStringList folders, items;
    for (const QString &p : paths) {
        struct stat st;
        const bool dir = ::stat(core::encodePath(p).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        (dir ? folders : items) << QString::fromUtf8(desktop::fileUri(p));
    }
    for (const auto &[method, uris] :
         {std::pair{QStringLiteral("ShowFolders"), folders}, std::pair{QStringLiteral("ShowItems"), items}}) {
        if (uris.isEmpty())
            continue;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kOwnName, FileManagerService::kObjectPath,
                                           QStringLiteral("org.freedesktop.FileManager1"), method);
        call << uris << startupId;
        if (bus.call(call, QDBus::Block, 10000).type() == QDBusMessage::ErrorMessage)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    core::pinLocalTimeZone();
    WebPageProvider::allowRunningAsRoot();
    MediaProvider::pinBackend();
    const QString startupId = launchStartupId();
    Application app(argc, argv);
    const Arguments args = readArguments(argc, argv);
    if (argc > 1 && args.paths.isEmpty() && !args.newWindow)
        return 1; // only missing paths
    if (!args.newWindow && handOver(args.paths, startupId))
        return args.missing ? 1 : 0;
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

    // Other programs' requests (and the command line's paths) go to the explorer windows.
    FileManagerService service;
    QObject::connect(&service, &FileManagerService::foldersRequested, &main,
                     [&main](const QStringList &paths, const QString &id) {
                         desktoprequests::showFolders(main, paths, id);
                     });
    QObject::connect(&service, &FileManagerService::itemsRequested, &main,
                     [&main](const QStringList &paths, const QString &id) {
                         desktoprequests::showItems(main, paths, id);
                     });
    QObject::connect(&service, &FileManagerService::propertiesRequested, &main,
                     [&main](const QStringList &paths, const QString &id) {
                         desktoprequests::showProperties(main, paths, id);
                     });
    if (QDBusConnection::sessionBus().isConnected())
        service.registerOn(QDBusConnection::sessionBus());
    desktoprequests::showPaths(main, args.paths);
    const int status = app.exec();
    return status == 0 && args.missing ? 1 : status;
}
