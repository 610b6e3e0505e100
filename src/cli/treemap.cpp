// quorvane-cli treemap: the folder size treemap's tiles as TSV, and its picture as PNG.
#include "cli.h"

#include "core/fs/pathcodec.h"
#include "core/text/percentencoding.h"
#include "foldersize/engine/folderscan.h"
#include "foldersize/engine/foldersizereport.h"
#include "foldersize/engine/treemapmodel.h"

#include <QBuffer>
#include <QRegularExpression>
#include <cstring>

namespace {

// A header line, then one tab-separated row per tile. Rect values are printed with three decimals,
// and the path is percent-encoded with "/" left as is.
QByteArray tilesTsv(const foldersize::TreemapModel &model, const std::vector<foldersize::TreemapTile> &tiles)
{
    QByteArray text = "depth\tkind\tbytes\tx\ty\tw\th\tpath\n";
    for (const foldersize::TreemapTile &t : tiles) {
        // Any kind other than Rest or Folder is written as "file".
        const char *kind = t.kind == foldersize::TileKind::Rest     ? "rest"
                           : t.kind == foldersize::TileKind::Folder ? "folder"
                                                                    : "file";
        text += QByteArray::number(t.depth) + '\t' + kind + '\t' + QByteArray::number(t.bytes) + '\t' +
                QByteArray::number(t.rect.x(), 'f', 3) + '\t' + QByteArray::number(t.rect.y(), 'f', 3) +
                '\t' + QByteArray::number(t.rect.width(), 'f', 3) + '\t' +
                QByteArray::number(t.rect.height(), 'f', 3) + '\t' +
                core::percentEncode(model.rawPath(t.item), "/") + '\n';
    }
    return text;
}

// Scans the folder, lays its treemap out in a width-by-height rectangle (1024x768 unless --size is
// given), and writes the tile table, the PNG picture, or both.
int runTreemap(const QStringList &args)
{
    QString folder, png, tilesFile;
    int width = 1024, height = 768;
    bool haveSize = false, havePng = false, haveTiles = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes only the "--opt VALUE" form. It fails on a repeated option, on a missing value, or
        // on an empty value; "--png=x" therefore ends as an unknown option.
        auto value = [&](bool &seen, QString &into) {
            if (seen || i + 1 >= args.size())
                return false;
            seen = true;
            into = args[++i];
            return !into.isEmpty();
        };
        if (a == QLatin1String("--size")) {
            QString v;
            if (!value(haveSize, v))
                return cli::usage("treemap");
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$")).match(v);
            if (!m.hasMatch())
                return cli::usage("treemap");
            width = m.captured(1).toInt();
            height = m.captured(2).toInt();
            if (width < 1 || height < 1 || width > 16384 || height > 16384)
                return cli::usage("treemap");
        } else if (a == QLatin1String("--png")) {
            if (!value(havePng, png))
                return cli::usage("treemap");
        } else if (a == QLatin1String("--tiles")) {
            if (!value(haveTiles, tilesFile))
                return cli::usage("treemap");
        } else if (a == QLatin1String("--")) {
            if (i + 2 != args.size() || !folder.isEmpty())
                return cli::usage("treemap");
            folder = args[++i];
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return cli::usage("treemap");
        } else {
            if (!folder.isEmpty())
                return cli::usage("treemap");
            folder = a;
        }
    }
    if (folder.isEmpty())
        return cli::usage("treemap");

    foldersize::FolderScan scan(core::encodePath(folder));
    scan.setRecordFiles(true);
    scan.run();
    if (!scan.startReadable()) {
        cli::err(QStringLiteral("quorvane-cli treemap: cannot read folder %1: %2")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(scan.startError()))));
        return cli::Failed;
    }
    const foldersize::TreemapModel model(scan);
    const std::vector<foldersize::TreemapTile> tiles =
        foldersize::layoutTreemap(model.items(), QRectF(0, 0, width, height));

    // An incomplete scan fails the command, but the tiles and the picture are still produced from
    // what was read.
    int code = scan.totals().isComplete() ? cli::Ok : cli::Failed;
    for (const foldersize::UnreadableItem &item : scan.unreadableItems()) {
        const QByteArray line = "quorvane-cli treemap: cannot read " + item.rawPath + ": " +
                                QString::fromLocal8Bit(std::strerror(item.error)).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    const QByteArray tsv = tilesTsv(model, tiles);
    // The TSV goes to the --tiles file when one is given, and to standard output only when neither
    // --tiles nor --png is given; with --png alone nothing is printed.
    if (haveTiles) {
        const QString error = foldersize::writeOutputFile(tilesFile, tsv);
        if (!error.isEmpty()) {
            cli::err(QStringLiteral("quorvane-cli treemap: ") + error);
            code = cli::Failed;
        }
    } else if (!havePng) {
        cli::outBytes(tsv);
    }
    if (havePng) {
        QImage image(width, height, QImage::Format_RGB32);
        foldersize::ShadingOptions options;
        options.cushions = true;
        foldersize::shadeTreemap(image, tiles, model.tileColours(tiles), options);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The PNG is encoded into memory first, so writing the file and reporting its errors go
        // through writeOutputFile as for the TSV.
        buffer.open(QIODevice::WriteOnly);
        QString error;
        // An encoding failure is reported against the output name, and nothing is written then.
        if (!image.save(&buffer, "PNG"))
            error = QStringLiteral("cannot encode %1").arg(png);
        else
            error = foldersize::writeOutputFile(png, bytes);
        if (!error.isEmpty()) {
            cli::err(QStringLiteral("quorvane-cli treemap: ") + error);
            code = cli::Failed;
        }
    }
    return code;
}

cli::Registrar registrar({"treemap", "treemap [--size WxH] [--png FILE] [--tiles FILE] FOLDER", runTreemap});

} // namespace
