/*
 * Gathers facts about the running Linux system and turns them into the lines and the layout of a
 * system-information printout. readSystemFacts stores raw text from os-release, uname and /proc,
 * plus the host name and the login name. The lookup helpers then pick single keys out of that
 * text, and systemInfoLines assembles the labelled lines from them.
 */
#include "sysinfo/engine/systeminfo.h"

#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace sysinfo {

namespace {

QString readText(const char *path)
{
    // Fixed system files: /proc reports a size of 0, so read to the end.
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString loginName()
{
    // When sysconf gives no positive size, a 16384-byte buffer is used instead.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd *found = nullptr;
    // A nonzero result or no entry for the effective user gives an empty name.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

// Takes the quotes off an os-release value and undoes its backslash escapes.
QString unquote(QStringView v)
{
    // Quotes are removed only when the same quote sits at both ends. Each backslash is dropped and
    // the character after it is kept as it is: "My \"OS\"" becomes My "OS". A lone trailing
    // backslash stays.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    QString r;
    r.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size())
            ++i;
        r += v[i];
    }
    return r;
}

} // namespace

SystemFacts readSystemFacts()
{
    SystemFacts f;
    f.osRelease = readText("/etc/os-release");
    if (f.osRelease.isEmpty())
        f.osRelease = readText("/usr/lib/os-release");
    utsname u{};
    if (::uname(&u) == 0) {
        f.kernelRelease = QString::fromLocal8Bit(u.release);
        f.kernelVersion = QString::fromLocal8Bit(u.version);
    }
    f.cpuInfo = readText("/proc/cpuinfo");
    f.memInfo = readText("/proc/meminfo");
    f.computerName = QSysInfo::machineHostName();
    f.userName = loginName();
    f.networkUserName = f.userName;
    return f;
}

QString osReleaseValue(const QString &osRelease, const QString &key)
{
    const QString prefix = key + QLatin1Char('=');
    for (QStringView line : QStringView(osRelease).split(u'\n')) {
        line = line.trimmed();
        // The line must start with KEY= exactly, so NAME does not match PRETTY_NAME=; the first
        // matching line wins.
        if (line.startsWith(prefix))
            return unquote(line.mid(prefix.size()).trimmed());
    }
    return {};
}

QString cpuInfoValue(const QString &cpuInfo, const QString &key)
{
    for (QStringView line : QStringView(cpuInfo).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // The text before the first colon is trimmed, since cpuinfo pads its keys with blanks. The
        // first matching line wins.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed().toString();
    }
    return {};
}

std::optional<quint64> memInfoKb(const QString &memInfo, const QString &key)
{
    for (QStringView line : QStringView(memInfo).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Here the key must equal the untrimmed text before the colon. The first matching line
        // decides: "MemTotal: 16314560 kB" gives 16314560, and a non-numeric value gives nullopt
        // rather than a later line.
        if (colon <= 0 || line.left(colon) != key)
            continue;
        QStringView value = line.mid(colon + 1).trimmed();
        if (value.endsWith(u"kB"))
            value = value.chopped(2).trimmed();
        bool ok = false;
        const quint64 kb = value.toULongLong(&ok);
        if (ok)
            return kb;
        return std::nullopt;
    }
    return std::nullopt;
}

QString bytesText(quint64 bytes, const QLocale &locale)
{
    QLocale l = locale;
    // Group separators are forced on, so 1048576 shows as 1,048,576 bytes in an English locale.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l.toString(bytes) + QLatin1String(" bytes");
}

quint64 swapUsePercent(quint64 totalBytes, quint64 freeBytes)
{
    // The used space is rounded to whole KiB and the percentage is truncated. With a total of 2048
    // KiB and 1536 KiB free: (524288 + 512) >> 10 = 512, and 512 * 100 / 2048 = 25.
    const quint64 totalKb = totalBytes >> 10;
    if (totalKb == 0 || freeBytes >= totalBytes)
        return 0;
    return (((totalBytes - freeBytes + 512) >> 10) * 100) / totalKb;
}

QStringList systemInfoLines(const SystemFacts &f, const QLocale &locale)
{
    QString pretty = osReleaseValue(f.osRelease, QStringLiteral("PRETTY_NAME"));
    if (pretty.isEmpty())
        pretty = QStringLiteral("Linux"); // the documented default of os-release
    QString cpuModel;
    for (const char *key : {"model name", "cpu model", "Processor", "cpu"}) {
        cpuModel = cpuInfoValue(f.cpuInfo, QLatin1String(key));
        if (!cpuModel.isEmpty())
            break;
    }
    // A missing or unparsable entry counts as 0.
    const quint64 ramKb = memInfoKb(f.memInfo, QStringLiteral("MemTotal")).value_or(0);
    const quint64 swapKb = memInfoKb(f.memInfo, QStringLiteral("SwapTotal")).value_or(0);
    const quint64 swapFreeKb = memInfoKb(f.memInfo, QStringLiteral("SwapFree")).value_or(0);

    return {
        QLatin1String(" Operating System: ") + pretty + QLatin1String(" (Build ") + f.kernelRelease +
            QLatin1Char(' ') + f.kernelVersion + QLatin1Char(')'),
        // Nothing on Linux holds a registered owner, organization or product identifier.
        QStringLiteral(" Registered Owner: "),
        QStringLiteral(" Registered Organization: "),
        QStringLiteral(" Product ID: "),
        QLatin1String(" CPU: ") + cpuInfoValue(f.cpuInfo, QStringLiteral("vendor_id")) + QLatin1String("  ") +
            cpuModel,
        QString(),
        QLatin1String(" Computer Name: ") + f.computerName,
        QLatin1String(" User Name: ") + f.userName,
        QLatin1String(" Network User Name: ") + f.networkUserName,
        QLatin1String(" Default Printer: ") + f.defaultPrinter,
        QString(),
        QLatin1String(" Total RAM: ") + bytesText(ramKb * 1024, locale),
        QLatin1String(" Available swap space: ") + bytesText(swapKb * 1024, locale),
        QLatin1String(" Percentage of swap space in use: ") +
            QString::number(swapUsePercent(swapKb * 1024, swapFreeKb * 1024)) + QLatin1Char('%'),
    };
}

QString printTitle(const QDateTime &when, const QLocale &locale)
{
    return QLatin1String("System Information   ") + locale.toString(when.date(), QLocale::ShortFormat) +
           QLatin1Char(' ') + locale.toString(when.time(), QLocale::ShortFormat);
}

PrintLayout printLayout(int dpiX, int dpiY, qsizetype lineCount)
{
    PrintLayout p;
    // Positions are in printer dots. At 600 dpi: x = 300 and the title sits at 300. The lines sit
    // at 450, 535, 620 and so on, since each next line adds 600 / 7 = 85.
    p.x = dpiX / 2;
    p.titleY = dpiY / 2;
    int y = dpiY / 2 + dpiY / 4;
    for (qsizetype i = 0; i < lineCount; ++i) {
        p.lineY.append(y);
        y += dpiY / 7;
    }
    return p;
}

QString printedLine(const QString &line)
{
    // Blanks and control characters off both ends.
    qsizetype b = 0, e = line.size();
    // Other_Control also strips characters such as NUL that isSpace leaves; characters inside the
    // line are kept.
    auto strip = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (b < e && strip(line[b]))
        ++b;
    while (e > b && strip(line[e - 1]))
        --e;
    return line.mid(b, e - b);
}

} // namespace sysinfo
