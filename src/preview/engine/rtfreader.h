#pragma once
// Quorvane's own Rich Text Format reader: turns RTF into a QTextDocument for the
// read-only text views, and loads files the way those views expect (RTF when the
// content is RTF, plain text otherwise).
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace preview {

enum class RtfStatus {
    Ok,     // the document holds what could be read (damaged RTF gives a partial document)
    NotRtf, // the data does not begin with "{\rtf": the caller reads it as plain text
};

// Replaces the content of `doc` with the RTF in `data`. Paragraphs, bold, italic,
// underline, strike, fonts and sizes, colours, alignment and indents, \u and \'xx
// characters in the document's (or font's) code page, tabs, line and page breaks and
// tables (one paragraph per row, cells separated by tabs) are kept; pictures, objects
// and destinations the reader does not know are skipped. Never recurses, so any nesting
// depth and any input finish in time linear in its length.
RtfStatus ReadRtf(const QByteArray &data, QTextDocument *doc);

// Text of a file that is not RTF: UTF-8 or UTF-16 with a byte-order mark, UTF-8 when the
// bytes are valid UTF-8, else the Windows Latin-1 code page (1252). CR LF and lone CR
// become line feeds.
QString DecodePlainText(const QByteArray &data);

enum class RichTextLoad { Failed, Rtf, PlainText };

// Loads the file at `path` into `doc`: as RTF when it is RTF, else as plain text
// (DecodePlainText). At most `maxBytes` bytes are read when it is 0 or more. Failed
// when the file cannot be opened or read; `doc` is then left untouched.
RichTextLoad LoadRichTextFile(const QString &path, QTextDocument *doc, qint64 maxBytes = -1);

} // namespace preview
