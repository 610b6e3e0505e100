#pragma once
// Fake programs in a test folder put on $PATH: each one records, in a file named after it in
// the record folder ($QV_RECORD), its working folder and then its argument vector, one a line.
#include "tempfixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <algorithm>

class FakePrograms
{
public:
    FakePrograms() : m_bin(m_tree.dir("bin")), m_record(m_tree.dir("record"))
    {
        qputenv("PATH", QFile::encodeName(m_bin));
        qputenv("QV_RECORD", QFile::encodeName(m_record));
        qputenv("SHELL", "/bin/sh");
    }

    QString bin() const { return m_bin; }
    QString root() const { return m_tree.root(); }
    QString dir(const QString &rel) const { return m_tree.dir(rel); }

    // Makes a recording program at `path` (inside bin when it has no "/").
    QString add(const QString &name) const
    {
        const QString path = name.contains(QLatin1Char('/')) ? name : m_bin + QLatin1Char('/') + name;
        const QString tag = name.section(QLatin1Char('/'), -1);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\" \"$@\"; } > \"$QV_RECORD/" + tag.toUtf8() +
                ".part\" && /bin/mv \"$QV_RECORD/" + tag.toUtf8() + ".part\" \"$QV_RECORD/" + tag.toUtf8() +
                "\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Makes a program in bin running the shell script `body`.
    QString addScript(const QString &name, const QByteArray &body) const
    {
        const QString path = m_bin + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Makes a program in bin that writes its argument vector as it got it (each argument ended by
    // a NUL, so that newlines and any bytes survive), one record per start.
    QString addArgvWriter(const QString &name) const
    {
        const QByteArray tag = QFile::encodeName(name);
        return addScript(name, "printf '%s\\0' \"$0\" \"$@\" > \"$QV_RECORD/." + tag +
                                   ".$$\" && /bin/mv \"$QV_RECORD/." + tag + ".$$\" \"$QV_RECORD/" + tag +
                                   ".$$\"\n");
    }

    // The argument vectors the argv writer `name` recorded, once `starts` of them are there,
    // sorted; empty when they did not come.
    QList<QList<QByteArray>> argvs(const QString &name, int starts, int timeoutMs = 5000) const
    {
        QDir dir(m_record);
        const QStringList filter{name + QStringLiteral(".*")};
        if (!QTest::qWaitFor([&] { return dir.entryList(filter, QDir::Files).size() >= starts; }, timeoutMs))
            return {};
        QList<QList<QByteArray>> all;
        for (const QString &f : dir.entryList(filter, QDir::Files)) {
            QFile file(dir.filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                return {};
            QList<QByteArray> argv = file.readAll().split('\0');
            argv.removeLast(); // after the last NUL
            all << argv;
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    // What `name` recorded (working folder first), waiting for it; empty when it did not run.
    QStringList recorded(const QString &name, int timeoutMs = 5000) const
    {
        QFile f(m_record + QLatin1Char('/') + name);
        if (!QTest::qWaitFor([&f] { return f.exists(); }, timeoutMs) || !f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    TempTree m_tree;
    QString m_bin, m_record;
};
