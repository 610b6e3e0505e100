#include "app/ui/filemanagerservice.h"

#include "core/fs/pathcodec.h"
#include "desktop/engine/fileuris.h"

#include <QDBusConnectionInterface>
#include <sys/stat.h>

FileManagerService::FileManagerService(QObject *parent) : QObject(parent) {}

bool FileManagerService::registerOn(QDBusConnection bus, const QString &name)
{
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (QDBusConnectionInterface *iface = bus.interface())
        iface->registerService(name, QDBusConnectionInterface::QueueService,
                               QDBusConnectionInterface::AllowReplacement);
    return true;
}

QStringList FileManagerService::usablePaths(const QStringList &uris)
{
    QStringList paths;
    for (const QString &uri : uris) {
        const QByteArray bytes = desktop::bytePathFromFileUri(uri.toUtf8());
        struct stat st;
        if (!bytes.isEmpty() && ::lstat(bytes.constData(), &st) == 0)
            paths << core::decodePath(bytes);
    }
    return paths;
}

QStringList FileManagerService::takeUris(const QStringList &uris)
{
    const QStringList paths = usablePaths(uris);
    if (paths.isEmpty() && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No usable local file URI"));
    return paths;
}

void FileManagerService::ShowFolders(const QStringList &uris, const QString &startupId)
{
    const QStringList paths = takeUris(uris);
    if (!paths.isEmpty())
        emit foldersRequested(paths, startupId);
}

void FileManagerService::ShowItems(const QStringList &uris, const QString &startupId)
{
    const QStringList paths = takeUris(uris);
    if (!paths.isEmpty())
        emit itemsRequested(paths, startupId);
}

void FileManagerService::ShowItemProperties(const QStringList &uris, const QString &startupId)
{
    const QStringList paths = takeUris(uris);
    if (!paths.isEmpty())
        emit propertiesRequested(paths, startupId);
}
