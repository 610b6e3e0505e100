#pragma once
// Which items a file list keeps: hidden (dot) items when they are not shown, the include
// filter, the hide-folders option and the exclude masks.
#include "core/fs/fileentry.h"
#include "core/fs/folderlister.h"
#include "core/text/utility.h"

#include <QStringList>
#include <vector>

namespace explorer {

class ListFilter
{
public:
    ListFilter() = default;
    ListFilter(const QString &includeFilter, const QStringList &excludeMasks, bool hideFolders,
               bool hideDotFiles = false);

    // Empty, "*" and "*.*" mean no include filter.
    static bool isNoInclude(const QString &includeFilter);
    // Cuts an exclude text into masks: trimmed pieces, empty pieces kept, no piece after a final ";".
    static QStringList splitExcludeMasks(const QString &text);

    bool accepts(const core::FileEntry &entry) const;
    // Whether an entry that its name's raw bytes and its folder entry's type describe may be
    // accepted: false only where accepts() would refuse it whatever a stat says, so a listing
    // can leave it out before statting it.
    bool mayAccept(const char *name, qsizetype length, core::EntryType type) const;
    // The include rule alone, for a file's name: the list and the listing's byte total both ask it.
    bool includes(const QString &fileName) const;
    // Names beginning with a dot are hidden items; "." and ".." are never listed.
    static bool isDotName(const QString &name) { return name.startsWith(QLatin1Char('.')); }
    bool isTrivial() const
    {
        return m_specs.empty() && !m_includesNothing && m_excludeMasks.isEmpty() && !m_hideFolders &&
               !m_hideDotFiles;
    }

    QString includeFilter() const { return m_includeFilter; }
    QStringList excludeMasks() const { return m_excludeMasks; }
    bool hideFolders() const { return m_hideFolders; }
    bool hideDotFiles() const { return m_hideDotFiles; }

private:
    QString m_includeFilter;
    QStringList m_excludeMasks;
    bool m_hideFolders = false;
    bool m_hideDotFiles = false;
    std::vector<core::FileSpec> m_specs;
    std::vector<core::WildcardMask> m_masks; // the non-empty exclude masks, prepared
    bool m_includesNothing = false;          // specs made of semicolons only
};

} // namespace explorer
