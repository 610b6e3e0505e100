#pragma once
// A folder tree deeper than PATH_MAX allows a path to be: made level by level with mkdirat
// on the open parent, and taken away with the walker and unlinkat, as no path-based call
// can reach its bottom.
#include "tempfixture.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct DeepTree
{
    QByteArray root; // the top folder, in file-system bytes
    int levels = 0;

    // `levels` folders of 20-character names, one inside the other, each with a file of
    // (level + 1) bytes; every tenth level also has a side folder holding one more file.
    DeepTree(const QByteArray &parent, int depth = 300) : root(parent + "/deep"), levels(depth)
    {
        ::mkdir(root.constData(), 0755);
        int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            const QByteArray name =
                QByteArray("level-") + QByteArray::number(i).rightJustified(4, '0') + "-abcdefghij";
            writeFile(fd, "f", i + 1);
            if (i % 10 == 0) {
                ::mkdirat(fd, "side", 0755);
                const int side = ::openat(fd, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                writeFile(side, "g", 1000 + i);
                ::close(side);
            }
            ::mkdirat(fd, name.constData(), 0755);
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~DeepTree() { removeTreeAt(root); }

    static void writeFile(int dirFd, const char *name, int size)
    {
        const int f = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f < 0)
            return;
        [[maybe_unused]] const int rc = ::ftruncate(f, size);
        ::close(f);
    }

    // What find(1) sees below the root: regular files and the sum of their sizes.
    void findFigures(qint64 *files, quint64 *bytes) const
    {
        QProcess p;
        p.start(QStringLiteral("find"),
                {QString::fromLocal8Bit(root), QStringLiteral("-type"), QStringLiteral("f"),
                 QStringLiteral("-printf"), QStringLiteral("%s\\n")});
        p.waitForFinished(60000);
        *files = 0;
        *bytes = 0;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) {
                ++*files;
                *bytes += line.toULongLong();
            }
    }
};
