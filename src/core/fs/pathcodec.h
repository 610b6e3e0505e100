#pragma once
// File names on Linux are bytes. Names that are valid UTF-8 decode as usual; every byte
// of an invalid sequence maps to a lone surrogate U+DC80..U+DCFF (as Python's
// "surrogateescape"), so that encodePath(decodePath(b)) == b for every name.
#include <QByteArray>
#include <QString>

namespace core {

QString decodePath(const char *bytes, qsizetype length);
inline QString decodePath(const QByteArray &bytes)
{
    return decodePath(bytes.constData(), bytes.size());
}
QByteArray encodePath(const QString &path);

// The name as a person should read it: escaped bytes shown as U+FFFD.
QString displayName(const QString &name);

} // namespace core
