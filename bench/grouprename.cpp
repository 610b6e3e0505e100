// Group rename benchmark: 10,000 files given a new extension through the job, against a bare
// loop of renameat2(RENAME_NOREPLACE) calls over the same names.
// "grouprename ours|renameat2 DIR" makes DIR/work with the files, renames them, prints seconds.
#include "fileutil/engine/grouprename.h"
#include "core/fs/pathcodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static constexpr int FileCount = 10000;

static QByteArray nameOf(int i, const char *ext)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "file%05d.%s", i, ext);
    return buf;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_grouprename ours|renameat2 DIR\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QByteArray dir = QByteArray(argv[2]) + "/work";
    ::mkdir(dir.constData(), 0755);
    for (int i = 0; i < FileCount; ++i) {
        const int fd = ::open((dir + '/' + nameOf(i, "doc")).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    ::sync();
    QElapsedTimer t;
    int failed = 0;
    if (mode == "renameat2") {
        t.start();
        for (int i = 0; i < FileCount; ++i) {
            const QByteArray from = dir + '/' + nameOf(i, "doc"), to = dir + '/' + nameOf(i, "txt");
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
                ++failed;
        }
    } else {
        // The paths as the listing hands them over, made before the clock starts.
        QStringList paths;
        paths.reserve(FileCount);
        for (int i = 0; i < FileCount; ++i)
            paths << core::decodePath(dir + '/' + nameOf(i, "doc"));
        fileutil::GroupRenameJob job(paths, QStringLiteral("txt"), fileutil::ExtensionMode::Replace);
        t.start();
        job.run();
        failed = int(job.failures());
    }
    const double secs = t.nsecsElapsed() / 1e9;
    for (int i = 0; i < FileCount; ++i)
        ::unlink((dir + '/' + nameOf(i, "txt")).constData());
    ::rmdir(dir.constData());
    if (failed) {
        std::fprintf(stderr, "%d renames failed\n", failed);
        return 1;
    }
    std::printf("%.4f\n", secs);
    return 0;
}
