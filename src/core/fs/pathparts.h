#pragma once
// Paths cut as text or as bytes. Decoded paths are cut as text, so that their bytes survive;
// byte paths are cut as bytes. Nothing here asks the file system.
#include <QByteArray>
#include <QString>

namespace core {

// The part after the last "/", and the part before it ("/" for an item at the root, "."
// when there is no "/").
QString fileNameOf(const QString &path);
QString folderOf(const QString &path);
QByteArray fileNameOf(const QByteArray &path);
QByteArray folderOf(const QByteArray &path);

// `name` inside `folder`, with one "/" between them.
QString joinPath(const QString &folder, const QString &name);
QByteArray joinPath(const QByteArray &folder, const QByteArray &name);

// Where a file name's extension starts (its last "."), or -1 when it has none; a leading dot
// (".profile") starts no extension.
qsizetype extensionDot(const QString &name);

} // namespace core
