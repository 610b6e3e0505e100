#pragma once
// File name extensions as the program compares them: from the name's last "." on,
// with a-z upper-cased and every other character kept ("notes.Txt" -> ".TXT").
#include <QString>

namespace core {

// The upper-cased extension of a path's file name, or empty when the name has no dot.
QString upperExtension(const QString &path);

// The picture extensions, each followed by "/"; an extension is a picture's when it
// followed by "/" occurs in this list.
inline constexpr const char *PictureExtensions = ".BMP/.JPG/.JPEG/.GIF/.PCX/.PNG/.WMF/.TIF/.TIFF/.ICO/";

// True when `upperExt` (as upperExtension gives it) is one of PictureExtensions.
bool isPictureExtension(const QString &upperExt);

} // namespace core
