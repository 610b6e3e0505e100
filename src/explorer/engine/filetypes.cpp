#include "explorer/engine/filetypes.h"

#include "core/fs/pathcodec.h"
#include "core/fs/regularfile.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QReadWriteLock>
#include <vector>

namespace explorer {

namespace {
struct TypeInfo
{
    QString mime, description, icon;
};
QReadWriteLock g_lock;
std::vector<TypeInfo> g_types;
QHash<QString, qint16> g_byMime;
QHash<QString, qint16> g_bySuffix; // lower-cased extension (FileTypes::suffixOf) -> type
} // namespace

FileTypes &FileTypes::instance()
{
    static FileTypes types;
    return types;
}

FileTypes::FileTypes()
{
    // An extension cache keyed by the last part alone would give every "x.tar.gz" the type of
    // whichever "y.gz" was looked up first; the plain globs of several parts are known here.
    const QList<QMimeType> all = QMimeDatabase().allMimeTypes();
    for (const QMimeType &mt : all)
        for (const QString &glob : mt.globPatterns())
            if (glob.startsWith(QLatin1String("*.")) && glob.indexOf(QLatin1Char('.'), 2) > 0 &&
                glob.indexOf(QLatin1Char('*'), 1) < 0 && !glob.contains(QLatin1Char('?')) &&
                !glob.contains(QLatin1Char('[')))
                m_compoundSuffixes.insert(glob.mid(2).toLower());
    m_unknown = indexForMime(QStringLiteral("application/octet-stream"));
    m_folder = indexForMime(QStringLiteral("inode/directory"));
}

qint16 FileTypes::indexForMime(const QString &mimeName)
{
    {
        QReadLocker r(&g_lock);
        auto it = g_byMime.constFind(mimeName);
        if (it != g_byMime.cend())
            return *it;
    }
    static QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForName(mimeName);
    TypeInfo info;
    info.mime = mimeName;
    info.description = mt.isValid() ? mt.comment() : mimeName;
    if (mimeName == QLatin1String("inode/directory"))
        info.description = QStringLiteral("Folder");
    info.icon = mt.isValid() ? mt.iconName() : QStringLiteral("application-x-generic");
    QWriteLocker w(&g_lock);
    auto it = g_byMime.constFind(mimeName);
    if (it != g_byMime.cend())
        return *it;
    const qint16 idx = qint16(g_types.size());
    g_types.push_back(info);
    g_byMime.insert(mimeName, idx);
    return idx;
}

QString FileTypes::suffixOf(const QString &name) const
{
    const qsizetype last = name.lastIndexOf(QLatin1Char('.'));
    if (last <= 0)
        return {};
    if (!m_compoundSuffixes.isEmpty())
        for (qsizetype dot = name.indexOf(QLatin1Char('.'), 1); dot > 0 && dot < last;
             dot = name.indexOf(QLatin1Char('.'), dot + 1)) {
            const QString compound = name.mid(dot + 1).toLower();
            if (m_compoundSuffixes.contains(compound))
                return compound;
        }
    return name.mid(last + 1).toLower();
}

qint16 FileTypes::indexForName(const QString &name, bool isDir)
{
    if (isDir)
        return m_folder;
    const QString suffix = suffixOf(name);
    if (!suffix.isEmpty()) {
        QReadLocker r(&g_lock);
        auto it = g_bySuffix.constFind(suffix);
        if (it != g_bySuffix.cend())
            return *it;
    }
    static QMimeDatabase db;
    const QList<QMimeType> candidates = db.mimeTypesForFileName(name);
    const qint16 idx = candidates.isEmpty() ? m_unknown : indexForMime(candidates.first().name());
    // Only plain "name.ext" globs are cached by suffix; names like "Makefile" are looked up each time.
    if (!suffix.isEmpty() && !candidates.isEmpty()) {
        const QStringList globs = candidates.first().globPatterns();
        if (globs.contains(QStringLiteral("*.") + suffix)) {
            QWriteLocker w(&g_lock);
            g_bySuffix.insert(suffix, idx);
        }
    }
    return idx;
}

qint16 FileTypes::indexForContent(const QString &path)
{
    static QMimeDatabase db;
    // Opened through the path codec: Qt's own open would reach another name (its U+FFFD twin)
    // when this one is not valid UTF-8. What is not a regular file is left to Qt (inode types)
    // only when Qt reads the name as it is.
    QFile file;
    QMimeType mt;
    if (core::openRegularFile(path, file))
        mt = db.mimeTypeForData(&file);
    else if (core::displayName(path) == path)
        mt = db.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return indexForMime(mt.isValid() ? mt.name() : QStringLiteral("application/octet-stream"));
}

QString FileTypes::description(qint16 index) const
{
    QReadLocker r(&g_lock);
    return index >= 0 && size_t(index) < g_types.size() ? g_types[size_t(index)].description : QString();
}

QString FileTypes::iconName(qint16 index) const
{
    QReadLocker r(&g_lock);
    return index >= 0 && size_t(index) < g_types.size() ? g_types[size_t(index)].icon : QString();
}

QString FileTypes::mimeName(qint16 index) const
{
    QReadLocker r(&g_lock);
    return index >= 0 && size_t(index) < g_types.size() ? g_types[size_t(index)].mime : QString();
}

} // namespace explorer
