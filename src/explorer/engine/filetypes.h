#pragma once
// File types of listed items: MIME type by name first (a glob look-up, no reads);
// content sniffing only for names that say nothing, and only on request.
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
    qint16 m_unknown = 0;
    qint16 m_folder = 1;
};

} // namespace explorer
