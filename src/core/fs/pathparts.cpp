/*
 * Cuts and joins paths as plain strings, in QString and QByteArray versions that behave alike.
 */
#include "core/fs/pathparts.h"

namespace core {

QString fileNameOf(const QString &path)
{
    // With no slash, lastIndexOf gives -1, so the whole path comes back; a trailing slash gives an
    // empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Example: "/a/b" gives "/a", "/a" gives "/", and "b" gives ".".
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QByteArray joinPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: "a.tar.gz" gives 5; ".profile" gives -1, as its only dot is at index 0.
    return dot > 0 ? dot : -1;
}

} // namespace core
