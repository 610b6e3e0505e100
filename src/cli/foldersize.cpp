// quorvane-cli foldersize: the folder size report on standard output, and its CSV file.
#include "cli.h"

#include "core/fs/pathcodec.h"
#include "foldersize/engine/folderscan.h"
#include "foldersize/engine/foldersizereport.h"

#include <cstdio>
#include <cstring>

namespace {

// Parses the arguments (at most one --csv in either form, exactly one folder), scans the folder,
// then prints one tab-separated line per folder row and a totals line to standard output.
// Unreadable items go to standard error, and the CSV file is written last when asked for. The
// result is Ok only when the scan missed nothing and any CSV file was written.
int runFolderSize(const QStringList &args)
{
    QString csvFile, folder;
    bool haveCsv = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--csv")) {
            if (haveCsv || i + 1 >= args.size())
                return cli::usage("foldersize");
            haveCsv = true;
            csvFile = args[++i];
        } else if (a.startsWith(QLatin1String("--csv="))) {
            if (haveCsv)
                return cli::usage("foldersize");
            haveCsv = true;
            // 6 is the length of "--csv=", so "--csv=out.csv" gives "out.csv"; a bare "--csv="
            // gives an empty name, which the check after the loop rejects.
            csvFile = a.mid(6);
        } else if (a == QLatin1String("--")) {
            // "--" is taken only as the second-to-last argument, so "-- -x" makes "-x" the folder,
            // and only when no folder was named before it.
            if (i + 2 != args.size() || !folder.isEmpty())
                return cli::usage("foldersize");
            folder = args[++i];
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return cli::usage("foldersize");
        } else {
            if (!folder.isEmpty())
                return cli::usage("foldersize");
            folder = a;
        }
    }
    // Also catches a folder given as an empty argument, since an empty folder counts as none.
    if (folder.isEmpty() || (haveCsv && csvFile.isEmpty()))
        return cli::usage("foldersize");

    foldersize::FolderScan scan(core::encodePath(folder));
    scan.run();
    // When the starting folder cannot be read, nothing at all is printed on standard output.
    if (!scan.startReadable()) {
        cli::err(QStringLiteral("quorvane-cli foldersize: cannot read folder %1: %2")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(scan.startError()))));
        return cli::Failed;
    }

    // A scan that missed something says so on every line: one more field, the number of
    // items that could not be read in the folder and below it (on the totals line, in all).
    const foldersize::Totals t = scan.totals();
    const bool complete = t.isComplete();
    QByteArray text;
    for (const foldersize::FolderRow &r : scan.rows()) {
        // The row's path bytes are written unchanged, so names that are not valid UTF-8 keep their
        // exact bytes.
        text += r.rawPath;
        text += '\t' + QByteArray::number(r.files) + '\t' + QByteArray::number(r.bytes) + '\t' +
                QByteArray::number(r.filesWithSubfolders) + '\t' + QByteArray::number(r.bytesWithSubfolders);
        if (!complete)
            text += '\t' + QByteArray::number(r.unreadableWithSubfolders);
        text += '\n';
    }
    text += "Total: " + QByteArray::number(t.folders) + " folders\t" + QByteArray::number(t.files) + '\t' +
            QByteArray::number(t.bytes);
    if (!complete)
        text += '\t' + QByteArray::number(t.unreadable);
    text += '\n';
    cli::outBytes(text);
    // Flushes the buffered report before the unreadable-item lines go to standard error, so the
    // report comes first when both streams share one destination.
    std::fflush(stdout);

    // Each path with its bytes as they are, as on standard output.
    for (const foldersize::UnreadableItem &item : scan.unreadableItems()) {
        const QByteArray line = "quorvane-cli foldersize: cannot read " + item.rawPath + ": " +
                                QString::fromLocal8Bit(std::strerror(item.error)).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    // An incomplete scan fails the command even though the full report was printed.
    int code = complete ? cli::Ok : cli::Failed;

    if (haveCsv) {
        // The CSV is built from the same rows and totals as the printed report, and it is written
        // even when the scan was incomplete.
        const QString error = foldersize::writeCsvFile(
            csvFile, foldersize::csvText(foldersize::csvTable(scan.rows(), scan.totals())));
        if (!error.isEmpty()) {
            cli::err(QStringLiteral("quorvane-cli foldersize: ") + error);
            code = cli::Failed;
        }
    }
    return code;
}

cli::Registrar registrar({"foldersize", "foldersize [--csv FILE] FOLDER", runFolderSize});

} // namespace
