#pragma once
// The resident memory of this process, for the memory figures of the benchmarks.
#include <QByteArray>
#include <QFile>

// VmRSS in kilobytes, or 0 when /proc cannot be read.
inline long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}
