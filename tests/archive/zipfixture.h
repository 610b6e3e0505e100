#pragma once
// Archives made by tools we did not write (Info-ZIP zip, Python's zipfile, 7-Zip), and the
// trees they come from, for the archive tests.
#include "core/fs/pathcodec.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zipfixture {

// Runs a program; its exit code, or -1 when it did not start. Output kept in *out.
inline int run(const QString &program, const QStringList &args, const QString &cwd = {},
               QByteArray *out = nullptr)
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(120000);
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs a Python script with `args` (sys.argv[1:]); the script may use zipfile and struct.
inline int python(const QString &script, const QStringList &args, QByteArray *out = nullptr)
{
    return run(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral("-c"), QStringLiteral("import sys, zipfile, struct, os\n") + script} +
            args,
        {}, out);
}

// What a tree holds, by relative path: "F <bytes>" for a file, "L <target>" for a link, "D" for a
// folder, each with its permission bits.
inline void snapshotInto(const QByteArray &root, const QByteArray &rel, QMap<QByteArray, QByteArray> &out)
{
    DIR *d = ::opendir((root + rel).constData());
    if (!d)
        return;
    while (dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray r = rel + "/" + name;
        const QByteArray full = root + r;
        struct stat st;
        if (::lstat(full.constData(), &st) != 0)
            continue;
        const QByteArray mode = " " + QByteArray::number(st.st_mode & 07777, 8);
        if (S_ISDIR(st.st_mode)) {
            out[r] = "D";
            snapshotInto(root, r, out);
        } else if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            const ssize_t n = ::readlink(full.constData(), buf, sizeof buf);
            out[r] = "L " + QByteArray(buf, n > 0 ? int(n) : 0);
        } else if (!S_ISREG(st.st_mode)) {
            out[r] = "X"; // a pipe or device: never opened
        } else {
            int fd = ::open(full.constData(), O_RDONLY);
            QByteArray data;
            char buf[65536];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0)
                data.append(buf, int(n));
            if (fd >= 0)
                ::close(fd);
            out[r] = "F" + mode + " " + data;
        }
    }
    ::closedir(d);
}

inline QMap<QByteArray, QByteArray> snapshot(const QString &root)
{
    QMap<QByteArray, QByteArray> out;
    snapshotInto(core::encodePath(root), {}, out);
    return out;
}

// Names of partial files left anywhere below `root`.
inline QStringList leftovers(const QString &root)
{
    QStringList found;
    const auto snap = snapshot(root);
    for (auto it = snap.begin(); it != snap.end(); ++it) {
        if (it.key().contains(".qvpart-"))
            found << QString::fromUtf8(it.key());
    }
    return found;
}

} // namespace zipfixture
