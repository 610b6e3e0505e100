/*
 * Tells URIs from plain paths and turns "file:" URIs into absolute byte paths. bytePathFromFileUri
 * first asks hasUriScheme, then strips the scheme, any query or fragment and a local authority,
 * and percent-decodes the rest as bytes, so names that are not UTF-8 come through unchanged.
 */
#include "desktop/engine/fileuris.h"

#include "core/text/percentencoding.h"

namespace desktop {

namespace {

bool isSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool hasUriScheme(const QByteArray &argument)
{
    const qsizetype colon = argument.indexOf(':');
    // Without a colon, or with a colon in first place, there is no scheme name; "/tmp/a:b" then
    // fails in the loop, because "/" is not a scheme character.
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeChar(argument[i], i == 0))
            return false;
    }
    return true;
}

QByteArray bytePathFromFileUri(const QByteArray &uri)
{
    if (!hasUriScheme(uri))
        return {};
    const qsizetype colon = uri.indexOf(':');
    if (uri.left(colon).toLower() != "file")
        return {};
    QByteArray rest = uri.mid(colon + 1);
    // Cuts at whichever of "?" and "#" comes first, and not at all when neither occurs.
    const qsizetype cut = [&] {
        const qsizetype q = rest.indexOf('?');
        const qsizetype f = rest.indexOf('#');
        if (q < 0)
            return f;
        return f < 0 ? q : qMin(q, f);
    }();
    if (cut >= 0)
        rest.truncate(cut);
    if (rest.startsWith("//")) {
        // An authority: only this machine's, spelled as nothing or "localhost".
        const qsizetype slash = rest.indexOf('/', 2);
        // For "//localhost/p" the next slash is at 11, so the host is the 9 bytes "localhost" and
        // "/p" is left; "///p" gives an empty host and leaves "/p".
        const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (!host.isEmpty() && host.toLower() != "localhost")
            return {};
        rest = slash < 0 ? QByteArray() : rest.mid(slash);
    }
    if (!rest.startsWith('/'))
        return {};
    const QByteArray path = core::percentDecode(rest);
    if (path.contains('\0'))
        return {};
    // Checked after decoding: "%2E%2E" and an encoded "/" must not sneak a parent step in.
    for (const QByteArray &segment : path.split('/')) {
        if (segment == "..")
            return {};
    }
    return path;
}

} // namespace desktop
