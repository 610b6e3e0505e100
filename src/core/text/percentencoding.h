#pragma once
// The one percent-encoder of paths: file URIs on the clipboard and the records of the trash.
#include <QByteArray>

namespace core {

// RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) stay, as do the characters of
// `keep`; every other byte (NUL, newlines, "%", bytes that are not UTF-8) becomes %XX with
// upper-case hex digits.
QByteArray percentEncode(const QByteArray &bytes, const char *keep = "");

// Undoes any %XX; everything else stays.
QByteArray percentDecode(const QByteArray &encoded);

// Undoes every %XX into *out; false when a "%" is not followed by two hex digits (records that
// must be exact, such as the trash's, refuse such text rather than guess).
bool percentDecodeStrict(const QByteArray &encoded, QByteArray *out);

} // namespace core
