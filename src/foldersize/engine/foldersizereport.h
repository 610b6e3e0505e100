#pragma once
// Texts and the CSV file of the folder size report, shared by the report window and the
// command line so that both write exactly the same file.
#include "foldersize/engine/folderscan.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace foldersize {

// A byte count with the locale's thousands separator and no decimals.
QString formatBytes(quint64 value, const QLocale &locale = QLocale());

// " Total: " + folders + " folders".
QString totalText(qint64 folders);

// Header texts of the report table's five shown columns.
QStringList reportHeaders();

// The header of the column a report gains when the scan missed something: per folder, how
// many items in it and below it could not be read ("Unreadable (with Subfolders)").
QString unreadableHeader();

// What the report says when the scan missed something: " Incomplete: " + count + " item(s)
// could not be read"; empty for a complete scan.
QString incompleteText(qint64 unreadable);

// The exported table: a header row, one row per folder in the given order (byte counts as
// plain digits), an empty row and the totals row. When the scan missed something each row
// gains a sixth cell, the unreadable count with subfolders (the totals row: of the whole
// scan), so the five described columns stay where tools expect them.
QList<QStringList> csvTable(const QList<FolderRow> &rows, const Totals &totals);

// The table as comma-separated text (RFC 4180): CRLF line ends, UTF-8 without a byte-order
// mark, an empty cell as "", a cell with a comma, a double quote or a line break quoted
// with its double quotes doubled.
QByteArray csvText(const QList<QStringList> &table);

// Writes `data` to `fileName`, replacing it. Returns an empty text on success, else the
// message to show: "Cannot Create file " + name, or the system's error text.
// Writes `data` to `fileName` as writeCsvFile does: a regular file is replaced only by a
// complete new one, a device or pipe is written as it is. Returns an error text, or empty.
QString writeOutputFile(const QString &fileName, const QByteArray &data);
QString writeCsvFile(const QString &fileName, const QByteArray &data);

} // namespace foldersize
