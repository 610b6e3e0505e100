#pragma once
// File URIs that other programs hand over (the file manager D-Bus interface, the command line)
// turned into local byte paths.
#include <QByteArray>
#include <QString>

namespace desktop {

// The absolute local byte path that a "file:" URI names, or empty when the URI is not usable:
// another scheme, a host other than "localhost", a relative or empty path, a ".." segment
// (also when percent-encoded), or an encoded NUL byte. "file:///p", "file://localhost/p" and
// "file:/p" are accepted; the scheme and "localhost" in any case. A query or fragment is
// dropped. Percent-encoded bytes that are not UTF-8 stay as they are.
QByteArray bytePathFromFileUri(const QByteArray &uri);

// Whether `argument` is a URI with a scheme ("name:" before any "/"), as opposed to a path.
bool hasUriScheme(const QByteArray &argument);

} // namespace desktop
