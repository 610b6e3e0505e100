#include "foldersize/engine/foldersizereport.h"

#include "core/fs/pathcodec.h"

#include <QRandomGenerator>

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

QList<QStringList> csvTable(const QList<FolderRow> &rows, const Totals &totals)
{
    QList<QStringList> table;
    table.reserve(rows.size() + 3);
    table.append({QStringLiteral(" Folder"), QStringLiteral("Files"), QStringLiteral("Bytes"),
                  QStringLiteral("Files (with Subfolders)"), QStringLiteral("Bytes (With Subfolders)")});
    for (const FolderRow &r : rows)
        table.append({r.path, QString::number(r.files), QString::number(r.bytes),
                      QString::number(r.filesWithSubfolders), QString::number(r.bytesWithSubfolders)});
    table.append(QStringList(5));
    table.append({totalText(totals.folders), QString::number(totals.files), QString::number(totals.bytes),
                  QString(), QString()});
    return table;
}

static void appendCell(QByteArray &out, const QString &cell)
{
    if (cell.isEmpty()) {
        out += "\"\"";
        return;
    }
    const QByteArray bytes = cell.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r')) {
        out += bytes;
        return;
    }
    out += '"';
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
    // A new file replaces the old one only once it is complete; where the folder allows no
    // new file, the old one is overwritten in place.
    const QByteArray target = core::encodePath(fileName);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + "/.quorvane-csv-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    const bool direct = fd < 0;
    if (direct)
        fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return QStringLiteral("Cannot Create file ") + fileName;
    qsizetype done = 0;
    int error = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!direct && !error && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        if (!direct)
            ::unlink(temp.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    }
    return {};
}

} // namespace foldersize
