#pragma once
// Documents for the office tests, made by LibreOffice itself from RTF, and a look at the
// processes left running.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

// Writes each text as an RTF document and has a cold LibreOffice (with a profile of its own in
// `work`) convert them to .doc; returns the .doc paths, empty on failure.
inline QStringList makeDocs(const QString &work, const QStringList &texts)
{
    QStringList rtfs, docs;
    for (int i = 0; i < texts.size(); ++i) {
        const QString rtf = work + QStringLiteral("/doc%1.rtf").arg(i + 1);
        QFile f(rtf);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b " + texts[i].toLatin1() +
                "}\\par Second line.\\par}");
        rtfs << rtf;
        docs << work + QStringLiteral("/doc%1.doc").arg(i + 1);
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("soffice"),
            QStringList{QStringLiteral("-env:UserInstallation=file://") + work +
                            QStringLiteral("/fixture-profile"),
                        QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                        QStringLiteral("--outdir"), work} +
                rtfs);
    if (!p.waitForFinished(300000))
        return {};
    QDir(work + QStringLiteral("/fixture-profile")).removeRecursively();
    for (const QString &d : docs)
        if (!QFile::exists(d))
            return {};
    return docs;
}

// True while the process runs (a zombie waiting for its reaper counts as ended).
inline bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close < 0 || s.mid(close + 2, 1) != "Z";
}

// The processes (other than zombies) whose command line mentions `text`.
inline QList<qint64> processesMentioning(const QString &text)
{
    QList<qint64> pids;
    const QByteArray needle = QFile::encodeName(text);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(needle) && processAlive(pid))
            pids << pid;
    }
    return pids;
}
