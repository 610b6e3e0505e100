#pragma once
// Pictures for the imaging tests: made with Qt or with ImageMagick's own tools (called by
// their Debian names), hand-made metafiles and hostile files, and identify's view of a result.
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace fixtures {

// A colourful picture: a gradient with a few blocks, so that colour reduction has work to do.
inline QImage colourful(int w, int h, bool alpha = false)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x + y) % 256,
                               alpha && x < w / 2 ? 0 : 255));
    return img;
}

inline bool save(const QImage &img, const QString &path, const char *format, int quality = -1)
{
    return img.save(path, format, quality);
}

// Runs an ImageMagick tool (convert-im6.q16, identify-im6.q16, compare-im6.q16, or another
// program such as tiffinfo); returns standard output, with standard error after it when asked.
inline QString tool(const QString &program, const QStringList &args, int *exitCode = nullptr,
                    bool withErrors = false)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (withErrors)
        out += QString::fromUtf8(p.readAllStandardError());
    return out.trimmed();
}

inline QString identify(const QString &path, const QString &format)
{
    return tool(QStringLiteral("identify-im6.q16"), {QStringLiteral("-format"), format, path});
}

// Makes a picture with ImageMagick's convert; true on success.
inline bool magick(const QStringList &args)
{
    int code = -1;
    tool(QStringLiteral("convert-im6.q16"), args, &code);
    return code == 0;
}

// A placeable Windows metafile of `w` x `h` units at 96 units an inch, holding one rectangle.
inline QByteArray metafile(int w = 96, int h = 48)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    const quint16 words[] = {0xCDD7, 0x9AC6, 0, 0, 0, quint16(w), quint16(h), 96, 0, 0};
    quint16 sum = 0;
    for (quint16 v : words) {
        s << v;
        sum ^= v;
    }
    s << sum;
    // Records: SetWindowOrg, SetWindowExt, Rectangle, EOF (sizes in 16-bit words).
    const QList<QList<quint16>> records = {{5, 0, 0x020B, 0, 0},
                                           {5, 0, 0x020C, quint16(h), quint16(w)},
                                           {7, 0, 0x041B, quint16(h - 4), quint16(w - 4), 4, 4},
                                           {3, 0, 0x0000}};
    quint32 total = 9;
    for (const auto &r : records)
        total += r[0];
    s << quint16(1) << quint16(9) << quint16(0x0300) << quint32(total) << quint16(0) << quint32(7)
      << quint16(0);
    for (const auto &r : records)
        for (quint16 v : r)
            s << v;
    return b;
}

// CRC-32 (ISO 3309, as PNG chunks carry it).
inline quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// The header of a PNG of `w` x `h` pixels with a few bytes of compressed nothing after it: a
// decoder that believed the header would ask for w * h * 4 bytes.
inline QByteArray pngBomb(quint32 w = 30000, quint32 h = 30000)
{
    QByteArray ihdr("IHDR");
    ihdr.append(char(w >> 24)).append(char(w >> 16)).append(char(w >> 8)).append(char(w));
    ihdr.append(char(h >> 24)).append(char(h >> 16)).append(char(h >> 8)).append(char(h));
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b.append("\0\0\0\x0d", 4).append(ihdr);
    const quint32 crc = crc32(ihdr);
    b.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    b.append("\0\0\0\x08IDAT\x78\x9c\x62\x60\x18\x05\xa3\x60", 16);
    b.append("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return b;
}

} // namespace fixtures
