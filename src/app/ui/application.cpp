#include "app/ui/application.h"

#include "core/apperror.h"

#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>
#include <exception>

static std::function<void(const QString &)> &errorSeam()
{
    static std::function<void(const QString &)> seam;
    return seam;
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quorvane"));
    setApplicationDisplayName(QStringLiteral("Quorvane"));
    // The installed desktop entry's name: desktops match windows to their entry and icon by it.
    setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));
    // Outside a desktop session Qt knows no icon theme and may not look in the system's
    // icon folders; Adwaita is installed with Quorvane.
    QStringList iconPaths = QIcon::themeSearchPaths();
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (!iconPaths.contains(dir + QStringLiteral("/icons")))
            iconPaths << dir + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(iconPaths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Found once Quorvane is installed (hicolor); from the build tree the windows keep Qt's icon.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quorvane.Quorvane")));
}

void Application::setErrorBoxSeam(std::function<void(const QString &)> seam)
{
    errorSeam() = std::move(seam);
}

void Application::ApplicationException(const QString &message)
{
    if (message.contains(QLatin1String("Read of address")))
        return;
    if (errorSeam()) {
        errorSeam()(message);
        return;
    }
    QMessageBox::critical(activeWindow(), applicationName(), message);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const core::AppError &e) {
        ApplicationException(e.message());
    } catch (const std::exception &e) {
        ApplicationException(QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationException(QStringLiteral("Unknown error"));
    }
    return false;
}
