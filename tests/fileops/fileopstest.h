#pragma once
// Byte-exact file helpers for the file operation tests: names that are not UTF-8 must
// not pass through QFile.
#include "core/fs/pathcodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fot {

inline bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(core::encodePath(path).constData(), &st) == 0;
}

inline bool write(const QString &path, const QByteArray &content, int mode = 0644)
{
    const int fd = ::open(core::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

inline QByteArray read(const QString &path)
{
    QByteArray out;
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fd);
    return out;
}

inline struct stat info(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(core::encodePath(path).constData(), &st);
    return st;
}

// A file of `size` bytes with a pattern that shows truncation and misplaced pieces.
inline QByteArray pattern(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 4096) & 0xff);
    return b;
}

// Names of the folder's entries, sorted.
inline QStringList entries(const QString &dir)
{
    QStringList out;
    if (DIR *d = ::opendir(core::encodePath(dir).constData())) {
        while (dirent *de = ::readdir(d))
            if (qstrcmp(de->d_name, ".") && qstrcmp(de->d_name, ".."))
                out << core::decodePath(QByteArray(de->d_name));
        ::closedir(d);
    }
    out.sort();
    return out;
}

} // namespace fot
