#pragma once
// A temporary folder that makes files and folders (with sizes and times) for a test
// and removes everything when it goes out of scope.
#include "core/fs/folderwalker.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// Removes `path` and everything below it, however deep.
inline bool removeTreeAt(const QByteArray &path)
{
    core::FolderWalker walker(path);
    walker.setVisitor([](const core::WalkEntry &e) {
        if (!e.isDir())
            ::unlinkat(e.dirFd, e.name, 0);
        return core::FolderWalker::Continue;
    });
    walker.setLeaveHook([](const core::WalkEntry &e) {
        ::unlinkat(e.dirFd, e.name, AT_REMOVEDIR);
        return core::FolderWalker::Continue;
    });
    walker.run();
    return ::rmdir(path.constData()) == 0;
}

class TempTree
{
public:
    TempTree() { QVERIFY2(m_dir.isValid(), "cannot create a temporary folder"); }
    // By bytes: QTemporaryDir cannot take away names that are not UTF-8, and left them in /tmp.
    ~TempTree() { removeTreeAt(QFile::encodeName(m_dir.path())); }
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString &rel) const
    {
        return rel.isEmpty() ? root() : root() + QLatin1Char('/') + rel;
    }

    // Makes a folder (and its parents) below the root.
    QString dir(const QString &rel) const
    {
        QDir().mkpath(path(rel));
        return path(rel);
    }

    // Makes a file of `size` bytes (or with `content` when given); parents are created.
    QString file(const QString &rel, qint64 size = 0, const QByteArray &content = {}) const
    {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        if (!content.isEmpty())
            f.write(content);
        else if (size > 0)
            f.resize(size);
        f.close();
        return p;
    }

    // Sets a path's modification time (seconds since the epoch, UTC).
    static bool setMTime(const QString &p, qint64 secs)
    {
        struct timeval tv[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
        return ::utimes(QFile::encodeName(p).constData(), tv) == 0;
    }

    static bool chmod(const QString &p, int mode)
    {
        return ::chmod(QFile::encodeName(p).constData(), mode_t(mode)) == 0;
    }

private:
    QTemporaryDir m_dir;
};
