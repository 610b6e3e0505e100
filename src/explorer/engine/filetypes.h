#pragma once
// File types of listed items: MIME type by name first (a glob look-up, no reads);
// content sniffing only for names that say nothing, and only on request.
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace explorer {

class FileTypes
{
public:
    static FileTypes &instance();

    // Index of the type for a name; thread-safe. Names without a known extension
    // get the "unknown" index, for which needsSniff() is true.
    qint16 indexForName(const QString &name, bool isDir);
    // Reads the start of the file to tell its type; call off the UI thread.
    qint16 indexForContent(const QString &path);
    bool needsSniff(qint16 index) const { return index == m_unknown; }

    QString description(qint16 index) const; // the Type column's text
    QString iconName(qint16 index) const;    // a freedesktop icon name
    QString mimeName(qint16 index) const;

private:
    FileTypes();
    qint16 indexForMime(const QString &mimeName);
    // The lower-cased extension a name is typed by: the longest one a type names with a plain
    // glob of more than one part ("tar.gz"), else the text after the last dot.
    QString suffixOf(const QString &name) const;
    QSet<QString> m_compoundSuffixes; // "tar.gz", "pkg.tar.zst": set once, read only after
    qint16 m_unknown = 0;
    qint16 m_folder = 1;
};

} // namespace explorer
