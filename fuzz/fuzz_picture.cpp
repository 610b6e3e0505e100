// libFuzzer target: the picture loading path (content recognition, the header size, the caps,
// Qt's readers and ImageMagick's) on a file of the fuzzer's bytes, under each picture name.
#include "graphics/engine/pictureformat.h"
#include "graphics/engine/pictureloader.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    graphics::formatFromContent(bytes);
    // Named .wmf the bytes may also reach the metafile reader; named .png they go by content.
    static const QString dir = QDir::tempPath();
    const QString path = dir + QStringLiteral("/qv-fuzz-picture-%1.%2")
                                   .arg(::getpid())
                                   .arg(size % 2 ? QStringLiteral("wmf") : QStringLiteral("png"));
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const graphics::LoadedPicture p = graphics::loadPicture(path, QSize(64, 64));
    if (p.ok() && (p.image.width() > 64 || p.image.height() > 64))
        __builtin_trap(); // decoded larger than asked
    graphics::pictureSize(path);
    std::remove(QFile::encodeName(path).constData());
    return 0;
}
