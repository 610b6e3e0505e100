/*
 * Builds the folder size report's texts and its CSV export, then writes the result out. csvTable
 * turns scan rows and totals into a table of cell texts, and csvText serializes that table, with
 * appendCell quoting each cell. writeOutputFile then delivers the bytes in one of two ways: an
 * existing device or pipe is written directly, and anything else goes through a file that replaces
 * the target only after a complete write.
 */
#include "foldersize/engine/foldersizereport.h"

#include "core/fs/pathcodec.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foldersize {

QString formatBytes(quint64 value, const QLocale &locale)
{
    // Grouping is wanted even where the locale's default leaves it out (the C locale).
    QLocale l = locale;
    // Clearing the option turns grouping on for every locale; e.g. 1234567 in the C locale becomes
    // "1,234,567" rather than "1234567".
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l.toString(qulonglong(value));
}

QString totalText(qint64 folders)
{
    return QStringLiteral(" Total: ") + QString::number(folders) + QStringLiteral(" folders");
}

QStringList reportHeaders()
{
    return {QStringLiteral(" Folder"), QStringLiteral("Files"), QStringLiteral("Bytes"),
            QStringLiteral("Files (with Subfolders)"), QStringLiteral("Bytes (with Subfolders)")};
}

QString unreadableHeader()
{
    return QStringLiteral("Unreadable (with Subfolders)");
}

QString incompleteText(qint64 unreadable)
{
    if (unreadable <= 0)
        return {};
    return QStringLiteral(" Incomplete: ") + QString::number(unreadable) +
           (unreadable == 1 ? QStringLiteral(" item could not be read")
                            : QStringLiteral(" items could not be read"));
}

QList<QStringList> csvTable(const QList<FolderRow> &rows, const Totals &totals)
{
    // Computed once so the header, every folder row and the totals row agree on having five or six
    // cells.
    const bool marked = !totals.isComplete();
    QList<QStringList> table;
    table.reserve(rows.size() + 3);
    table.append({QStringLiteral(" Folder"), QStringLiteral("Files"), QStringLiteral("Bytes"),
                  QStringLiteral("Files (with Subfolders)"), QStringLiteral("Bytes (With Subfolders)")});
    if (marked)
        table.last().append(unreadableHeader());
    for (const FolderRow &r : rows) {
        table.append({r.path, QString::number(r.files), QString::number(r.bytes),
                      QString::number(r.filesWithSubfolders), QString::number(r.bytesWithSubfolders)});
        if (marked)
            table.last().append(QString::number(r.unreadableWithSubfolders));
    }
    // The blank separator row has as many empty cells as the other rows, so a six-column table
    // stays rectangular.
    table.append(QStringList(marked ? 6 : 5));
    table.append({totalText(totals.folders), QString::number(totals.files), QString::number(totals.bytes),
                  QString(), QString()});
    if (marked)
        table.last().append(QString::number(totals.unreadable));
    return table;
}

static void appendCell(QByteArray &out, const QString &cell)
{
    // An empty cell is still written as a quoted pair, so it stays visible between the commas.
    if (cell.isEmpty()) {
        out += "\"\"";
        return;
    }
    // rules: text, not a path (the report is UTF-8)
    const QByteArray bytes = cell.toUtf8();
    // A cell with none of the four special bytes goes out unquoted; e.g. 12345 is written as is.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r')) {
        out += bytes;
        return;
    }
    out += '"';
    // Each double quote is doubled inside the surrounding quotes, so a"b becomes "a""b".
    for (char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

QByteArray csvText(const QList<QStringList> &table)
{
    QByteArray out;
    for (const QStringList &row : table) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += ',';
            appendCell(out, row[c]);
        }
        out += "\r\n";
    }
    return out;
}

QString writeCsvFile(const QString &fileName, const QByteArray &data)
{
    return writeOutputFile(fileName, data);
}

QString writeOutputFile(const QString &fileName, const QByteArray &data)
{
    const QByteArray target = core::encodePath(fileName);
    struct stat st;
    // Only an existing path that is neither a regular file nor a folder takes the direct route; a
    // missing path, a file or a folder goes through SafeOutputFile.
    if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A pipe or a terminal (--csv /dev/stdout) is written as it is; it has nothing to replace.
        const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return QStringLiteral("Cannot Create file ") + fileName;
        qsizetype done = 0;
        int error = 0;
        // Partial writes advance done and loop; EINTR retries without progress, a zero return
        // counts as EIO, and any other failure stops with its errno.
        while (done < data.size() && !error) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n > 0)
                done += n;
            else if (n == 0 || errno != EINTR)
                error = n < 0 ? errno : EIO;
        }
        // A close failure is reported only when all writes succeeded, so the first error is the
        // one returned.
        if (::close(fd) != 0 && !error)
            error = errno;
        return error ? core::errnoText(error) : QString();
    }
    // A new file replaces the old one only once it is complete and on the disk.
    core::SafeOutputFile out(fileName);
    if (!out.open())
        return QStringLiteral("Cannot Create file ") + fileName;
    // The data is committed only after a complete write; a failure here is reported with the
    // output file's recorded error.
    if (!out.write(data.constData(), data.size()) || !out.commit())
        return core::errnoText(out.error());
    return {};
}

} // namespace foldersize
