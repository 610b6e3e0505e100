#pragma once
// The facts of the System Information window: texts in (os-release, /proc, uname, names),
// lines out, and where the printed page puts them.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace sysinfo {

// What the lines are made of. The file texts are taken whole, so that any machine can be
// described (and tests can feed fixed ones).
struct SystemFacts
{
    QString osRelease;     // /etc/os-release (or /usr/lib/os-release)
    QString kernelRelease; // uname: release
    QString kernelVersion; // uname: version
    QString cpuInfo;       // /proc/cpuinfo
    QString memInfo;       // /proc/meminfo
    QString computerName;
    QString userName;
    QString networkUserName;
    QString defaultPrinter;
};

// Reads the facts of this machine: the files, uname, the host name and the login name (also
// the network user name: Linux has no separate network login). The default printer is not
// read here (the window asks the print system); what cannot be read stays empty.
SystemFacts readSystemFacts();

// A value of a KEY=VALUE line of os-release, with its quotes and escapes taken off.
QString osReleaseValue(const QString &osRelease, const QString &key);
// The value of the first "key : value" line of /proc/cpuinfo whose key is `key`.
QString cpuInfoValue(const QString &cpuInfo, const QString &key);
// A "Key:   N kB" value of /proc/meminfo in kilobytes; nothing when absent or unreadable.
std::optional<quint64> memInfoKb(const QString &memInfo, const QString &key);

// A byte count with the locale's thousands separator and no decimals, then " bytes".
QString bytesText(quint64 bytes, const QLocale &locale);
// The share of the swap space in use, rounded to whole kilobytes first; 0 when there is less
// than one kilobyte of swap (no swap at all included) and never below 0.
quint64 swapUsePercent(quint64 totalBytes, quint64 freeBytes);

// The lines of the window, in order (a label always begins with a space).
QStringList systemInfoLines(const SystemFacts &facts, const QLocale &locale);

// The printed page: the title with the date and time, then each line trimmed.
QString printTitle(const QDateTime &when, const QLocale &locale);
struct PrintLayout
{
    int x = 0;        // left edge of every text, in printer pixels
    int titleY = 0;   // top of the title
    QList<int> lineY; // top of each line
};
PrintLayout printLayout(int dpiX, int dpiY, qsizetype lineCount);
QString printedLine(const QString &line);

} // namespace sysinfo
