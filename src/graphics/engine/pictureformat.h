#pragma once
// What a picture file holds, told from its first bytes, whatever its name says.
#include <QByteArray>
#include <QString>

namespace graphics {

enum class PictureFormat { Unknown, Bmp, Jpeg, Gif, Pcx, Png, Tiff, Icon, Wmf, Emf };

// The first bytes a recognition needs.
inline constexpr int SignatureBytes = 64;

// Recognises the published signatures of the picture formats the program handles.
PictureFormat formatFromContent(const QByteArray &head);
// Reads the file's first bytes (through the path codec; a pipe or device is never opened)
// and recognises them; Unknown when the file cannot be read.
PictureFormat formatOfFile(const QString &path);

// The extensions shown as pictures, as the program's list text: ".BMP/.JPG/..../".
QString thumbnailExtensionList();
// True when `upperExt` (".JPG") is one of them.
bool isThumbnailExtension(const QString &upperExt);
// True when a file named with `upperExt` may hold `content`: the extension and the content
// agree. A metafile (.WMF) also agrees with content no signature recognises, as old
// metafiles carry none.
bool contentAgrees(const QString &upperExt, PictureFormat content);

// Formats that Qt's readers decode (the fast path); the rest (PCX, metafiles, TIFF) go
// through ImageMagick.
bool qtReads(PictureFormat format);
// The format name Qt's reader takes, empty when Qt does not read it.
QByteArray qtFormatName(PictureFormat format);

} // namespace graphics
