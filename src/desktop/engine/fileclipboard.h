#pragma once
// Files on the clipboard in the formats Linux file managers exchange: text/uri-list,
// x-special/gnome-copied-files, x-special/mate-copied-files and
// application/x-kde-cutselection (all carry the cut flag), plus plain text paths.
// Reading also accepts the old plain-text "x-special/nautilus-clipboard" form.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

namespace desktop {

struct FileClipboardContent
{
    QStringList paths; // local paths, decoded losslessly
    bool cut = false;
};

// "file://" URI of an absolute local path: its bytes percent-encoded as GLib does.
QByteArray fileUri(const QString &path);
// The local path of a file URI ("file:///p" or "file://localhost/p"), or empty.
QString pathFromFileUri(const QByteArray &uri);

// A new QMimeData holding `paths` in every format; the caller owns it (QClipboard::setMimeData
// takes it over).
QMimeData *encodeFileClipboard(const QStringList &paths, bool cut);
// Fills `data` with the formats (keeps what it held in other formats).
void writeFileClipboard(QMimeData *data, const QStringList &paths, bool cut);
// Reads the files from any of the formats; empty paths when there are none.
FileClipboardContent decodeFileClipboard(const QMimeData *data);
// True when `data` holds at least one local file: what enables Paste.
bool hasFileUris(const QMimeData *data);

} // namespace desktop
