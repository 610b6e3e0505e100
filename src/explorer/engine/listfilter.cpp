#include "explorer/engine/listfilter.h"

#include "core/fs/pathcodec.h"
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
    for (const QString &mask : excludeMasks)
        if (!mask.isEmpty()) // an empty mask matches nothing
            m_masks.emplace_back(mask);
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
    for (const core::WildcardMask &mask : m_masks)
        if (mask.matches(entry.name))
            return false;
    return true;
}

bool ListFilter::mayAccept(const char *name, qsizetype length, core::EntryType type) const
{
    // A name beyond ASCII is decoded and judged as accepts() judges it; an ASCII name's
    // bytes are its text's units, judged as they are.
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii) {
        core::FileEntry e;
        e.name = core::decodePath(name, length);
        if (type != core::EntryType::Unknown) {
            e.isDir = type == core::EntryType::Folder;
            return accepts(e);
        }
        // Either type: refused only when refused as both.
        if (accepts(e))
            return true;
        e.isDir = true;
        return accepts(e);
    }
    if (m_hideDotFiles && length > 0 && name[0] == '.')
        return false;
    auto included = [&] {
        if (m_includesNothing)
            return false;
        if (m_specs.empty())
            return true;
        for (const core::FileSpec &spec : m_specs)
            if (spec.matchesAscii(name, length))
                return true;
        return false;
    };
    switch (type) {
    case core::EntryType::File:
        if (!included())
            return false;
        break;
    case core::EntryType::Folder:
        if (m_hideFolders)
            return false;
        break;
    case core::EntryType::Unknown:
        if (m_hideFolders && !included())
            return false;
        break;
    }
    for (const core::WildcardMask &mask : m_masks)
        if (mask.matchesAscii(name, length))
            return false;
    return true;
}

} // namespace explorer
