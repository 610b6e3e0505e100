#include "explorer/engine/listfilter.h"

#include "core/text/utility.h"

namespace explorer {

ListFilter::ListFilter(const QString &includeFilter, const QStringList &excludeMasks, bool hideFolders,
                       bool hideDotFiles)
    : m_includeFilter(includeFilter), m_excludeMasks(excludeMasks), m_hideFolders(hideFolders),
      m_hideDotFiles(hideDotFiles)
{
    if (!isNoInclude(includeFilter)) {
        // Specs are taken as they stand (a leading space belongs to the pattern); empty pieces skipped.
        for (const QString &spec : includeFilter.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_specs.emplace_back(spec);
        m_includesNothing = m_specs.empty(); // only semicolons: nothing but folders stays
    }
}

bool ListFilter::isNoInclude(const QString &f)
{
    return f.isEmpty() || f == QLatin1String("*") || f == QLatin1String("*.*");
}

QStringList ListFilter::splitExcludeMasks(const QString &text)
{
    QStringList masks;
    if (text.isEmpty())
        return masks;
    QStringList pieces = text.split(QLatin1Char(';'));
    if (text.endsWith(QLatin1Char(';')))
        pieces.removeLast();
    for (const QString &p : pieces) {
        // Trim blanks and control characters (everything up to and including space).
        qsizetype b = 0, e = p.size();
        while (b < e && p[b].unicode() <= 0x20)
            ++b;
        while (e > b && p[e - 1].unicode() <= 0x20)
            --e;
        masks << p.mid(b, e - b);
    }
    return masks;
}

bool ListFilter::includes(const QString &fileName) const
{
    if (m_includesNothing)
        return false;
    if (m_specs.empty())
        return true;
    for (const core::FileSpec &spec : m_specs)
        if (spec.matches(fileName))
            return true;
    return false;
}

bool ListFilter::accepts(const core::FileEntry &entry) const
{
    if (m_hideDotFiles && isDotName(entry.name))
        return false;
    if (!entry.isDir && !includes(entry.name))
        return false;
    if (entry.isDir && m_hideFolders)
        return false;
    for (const QString &mask : m_excludeMasks)
        if (!mask.isEmpty() && core::WildcardMatch(entry.name, mask))
            return false;
    return true;
}

} // namespace explorer
