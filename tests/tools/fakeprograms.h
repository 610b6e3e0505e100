#pragma once
// Fake programs in a test folder put on $PATH: each one records, in a file named after it in
// the record folder ($QV_RECORD), its working folder and then its argument vector, one a line.
#include "tempfixture.h"

#include <QFile>
#include <QStringList>
#include <QTest>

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
