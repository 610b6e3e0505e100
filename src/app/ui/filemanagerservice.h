#pragma once
// The freedesktop file manager interface (org.freedesktop.FileManager1): browsers and other
// programs ask to show folders, items in their folders, or the items' properties. The URIs are
// checked here; what to show is the main window's business, told through signals.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class FileManagerService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    static inline const QString kServiceName = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");

    explicit FileManagerService(QObject *parent = nullptr);

    // Exports the interface on `bus` and queues for `name`: a file manager that owns it already
    // keeps it, and this one gets it when that one goes. False when the object path is taken.
    bool registerOn(QDBusConnection bus, const QString &name = kServiceName);

    // Local byte-exact paths of the usable URIs: decodable file URIs of items that exist.
    static QStringList usablePaths(const QStringList &uris);

public slots:
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItemProperties(const QStringList &uris, const QString &startupId);

signals:
    void foldersRequested(const QStringList &paths, const QString &startupId);
    void itemsRequested(const QStringList &paths, const QString &startupId);
    void propertiesRequested(const QStringList &paths, const QString &startupId);

private:
    // The usable paths, or none with an InvalidArgs error reply, so that the caller can fall
    // back to another program.
    QStringList takeUris(const QStringList &uris);
};
