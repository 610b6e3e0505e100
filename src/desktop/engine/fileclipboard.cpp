/*
 * Converts lists of local paths to and from the clipboard formats of Linux file managers. Writing
 * puts the same paths into every format at once, as URIs built by fileUri, with the cut flag in
 * the GNOME/MATE first line and in the KDE marker. Reading tries GNOME, MATE, the URI list and
 * then the Nautilus plain-text form, in that order, and takes the first that yields at least one
 * local path. pathFromFileUri drops each URI that does not name a local file.
 */
#include "desktop/engine/fileclipboard.h"

#include "core/fs/pathcodec.h"
#include "core/text/percentencoding.h"

#include <QMimeData>

namespace desktop {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnome = QStringLiteral("x-special/gnome-copied-files");
const QString kMate = QStringLiteral("x-special/mate-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");
const QString kText = QStringLiteral("text/plain");
const QString kTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QByteArray kNautilusMarker = "x-special/nautilus-clipboard";

// Splits on LF and strips a trailing CR, so LF and CRLF data both work; empty lines, including the
// one after a final newline, are dropped.
QList<QByteArray> lines(const QByteArray &data)
{
    QList<QByteArray> out;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

// "copy"/"cut" and URIs, one a line: the GNOME/MATE form and, after its marker, the old
// Nautilus plain-text form.
FileClipboardContent fromGnomeLines(const QList<QByteArray> &lines)
{
    FileClipboardContent c;
    if (lines.isEmpty())
        return c;
    // Any first line other than "cut", "copy" included, means a copy.
    c.cut = lines.first() == "cut";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString p = pathFromFileUri(lines[i]);
        if (!p.isEmpty())
            c.paths << p;
    }
    return c;
}

} // namespace

QByteArray fileUri(const QString &path)
{
    // A URI path may also hold sub-delimiters, ":" and "@" unescaped.
    return "file://" + core::percentEncode(core::encodePath(path), "!$&'()*+,;=:@/");
}

QString pathFromFileUri(const QByteArray &uri)
{
    QByteArray rest;
    if (uri.startsWith("file:///"))
        rest = uri.mid(7);
    else if (uri.startsWith("file://localhost/"))
        rest = uri.mid(16);
    else
        return {};
    const qsizetype cut = rest.indexOf('?') >= 0 ? rest.indexOf('?') : rest.indexOf('#');
    if (cut >= 0)
        rest.truncate(cut);
    const QByteArray bytes = core::percentDecode(rest);
    // An encoded "%00" would end the path early once it is handed to the C library, so such a URI
    // yields no path.
    if (bytes.contains('\0'))
        return {};
    return core::decodePath(bytes);
}

void writeFileClipboard(QMimeData *data, const QStringList &paths, bool cut)
{
    QByteArray uriList, gnome(cut ? "cut" : "copy"), text;
    for (const QString &p : paths) {
        const QByteArray uri = fileUri(p);
        // The URI list ends every line with CRLF; the GNOME form puts the verb first and joins the
        // URIs with bare LF, with no final newline.
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
        if (!text.isEmpty())
            text += '\n';
        // rules: text, not a path (the names as shown, for plain-text pastes)
        text += core::displayName(p).toUtf8();
    }
    data->setData(kUriList, uriList);
    data->setData(kGnome, gnome);
    data->setData(kMate, gnome);
    data->setData(kKdeCut, cut ? "1" : "0");
    data->setData(kText, text);
    data->setData(kTextUtf8, text);
}

QMimeData *encodeFileClipboard(const QStringList &paths, bool cut)
{
    auto *data = new QMimeData;
    writeFileClipboard(data, paths, cut);
    return data;
}

FileClipboardContent decodeFileClipboard(const QMimeData *data)
{
    FileClipboardContent c;
    if (!data)
        return c;
    // GNOME and MATE come first because they carry the cut flag in the same data as the paths; a
    // format that yields no local path falls through to the next one.
    for (const QString &format : {kGnome, kMate}) {
        if (data->hasFormat(format)) {
            c = fromGnomeLines(lines(data->data(format)));
            if (!c.paths.isEmpty())
                return c;
        }
    }
    if (data->hasFormat(kUriList)) {
        for (const QByteArray &line : lines(data->data(kUriList))) {
            if (line.startsWith('#'))
                continue; // comments are allowed in a URI list
            const QString p = pathFromFileUri(line.trimmed());
            if (!p.isEmpty())
                c.paths << p;
        }
        // The URI list has no verb of its own, so the cut flag comes from the KDE marker, and
        // anything but "1" means a copy.
        c.cut = data->data(kKdeCut).trimmed() == "1";
        if (!c.paths.isEmpty())
            return c;
    }
    // Plain text counts only when its first line is the Nautilus marker; any other text, such as a
    // typed path, yields no files.
    for (const QString &format : {kTextUtf8, kText}) {
        if (!data->hasFormat(format))
            continue;
        const QList<QByteArray> l = lines(data->data(format));
        if (!l.isEmpty() && l.first().trimmed() == kNautilusMarker)
            return fromGnomeLines(l.mid(1));
    }
    return {};
}

bool hasFileUris(const QMimeData *data)
{
    // Decodes fully, so Paste is enabled by exactly the paths that a paste would read.
    return !decodeFileClipboard(data).paths.isEmpty();
}

} // namespace desktop
