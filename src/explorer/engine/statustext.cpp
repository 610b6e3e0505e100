#include "explorer/engine/statustext.h"

#include "core/fs/folderwalker.h"
#include "core/fs/volumes.h"
#include "core/text/utility.h"
#include "explorer/engine/listfilter.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace explorer {

// printf-style fixed notation (exact binary value, ties to even, as "%.Nf" does) with the
// user's decimal separator and no grouping. std::to_chars ignores the C locale, which Qt
// sets from the environment.
static QString fixed(double value, int decimals)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString SizeText(qint64 bytes)
{
    if (bytes == 0)
        return {};
    const double kb = double(bytes) / 1024;
    const double mb = kb / 1024;
    if (kb < 1024)
        return QLatin1String(", ") + fixed(kb, 0) + QLatin1String("KB");
    return QLatin1String(", ") + fixed(mb, 2) + QLatin1String("MB");
}

QString ItemText(const QString &prefix, qint64 count, qint64 bytes)
{
    return prefix + QString::number(count) + QLatin1String(" item") +
           (count == 1 ? QString() : QStringLiteral("s")) + SizeText(bytes);
}

QString FreeSpaceText(double freeBytes)
{
    QString value;
    if (freeBytes < 1048576)
        value = fixed(freeBytes / 1024, 2) + QLatin1String(" KB");
    else if (freeBytes < 1073741824)
        value = fixed(freeBytes / 1048576, 2) + QLatin1String(" MB ");
    else
        value = fixed(freeBytes / 1073741824, 2) + QLatin1String(" GB ");
    return QLatin1String(" Disk free space: ") + value;
}

QString DiskFreeSpaceText(const QString &folder)
{
    const QString root = core::volumeRootOf(folder);
    if (root.isEmpty())
        return {};
    double total = 0, free = 0;
    core::GetDiskSpace(root, total, free);
    return FreeSpaceText(free);
}

QString CaptionText(const QString &path, const QString &nodeText, const QString &includeFilter,
                    const QStringList &excludeMasks)
{
    QString caption = path.isEmpty() ? nodeText : path;
    if (!includeFilter.trimmed().isEmpty())
        caption += QLatin1String(" (") + includeFilter + QLatin1Char(')');
    if (!excludeMasks.isEmpty())
        caption += QLatin1String(" (Excluded: ") + excludeMasks.join(QLatin1String("; ")) + QLatin1Char(')');
    return caption;
}

qint64 ListingTotalBytes(const QString &folder, const QString &includeFilterText,
                         const std::atomic<bool> *cancel, bool hideDotFiles)
{
    if (folder.isEmpty())
        return 0;
    const ListFilter filter(includeFilterText, {}, false);
    qint64 total = 0;
    core::FolderWalker walker(folder);
    walker.setMaxDepth(1);
    if (cancel)
        walker.setCancelFlag(cancel);
    walker.setVisitor([&](const core::WalkEntry &e) {
        if (e.isDir())
            return core::FolderWalker::Continue;
        const QString name = e.fileName();
        if ((hideDotFiles && ListFilter::isDotName(name)) || !filter.includes(name))
            return core::FolderWalker::Continue;
        struct stat target;
        const struct stat *st = e.st;
        if (S_ISLNK(st->st_mode)) {
            if (::fstatat(e.dirFd, e.name, &target, 0) != 0)
                return core::FolderWalker::Continue;
            st = &target;
        }
        if (S_ISREG(st->st_mode))
            total += qint64(st->st_size);
        return core::FolderWalker::Continue;
    });
    walker.run();
    return total;
}

core::Job::State ListingTotalJob::run()
{
    begin();
    m_bytes = ListingTotalBytes(m_folder, m_filter, &cancelFlag(), m_hideDotFiles);
    return finish();
}

} // namespace explorer
