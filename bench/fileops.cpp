// Benchmark driver of the file operation engine:
//   bench_fileops copy SOURCE FOLDER        copies SOURCE into FOLDER
//   bench_fileops trash TRASHDIR FOLDER     moves every item of FOLDER to the trash TRASHDIR
#include "core/fs/pathcodec.h"
#include "fileops/engine/fileoperationjob.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <dirent.h>

using namespace core;

using namespace fileops;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString a = decodePath(QByteArray(argv[2])), b = decodePath(QByteArray(argv[3]));
    FileJobResult r;
    if (std::strcmp(argv[1], "copy") == 0) {
        FileJob job(FileOp::Copy, FileJob::intoFolder({a}, b));
        r = job.run();
    } else if (std::strcmp(argv[1], "trash") == 0) {
        // The names as a shell's "*" gives them to mv: read, not looked at.
        QStringList items;
        if (DIR *d = ::opendir(argv[3])) {
            while (dirent *de = ::readdir(d))
                if (std::strcmp(de->d_name, ".") && std::strcmp(de->d_name, ".."))
                    items << b + QLatin1Char('/') + decodePath(QByteArray(de->d_name));
            ::closedir(d);
        }
        FileJob job(FileOp::Trash, FileJob::itemsOf(items));
        job.setConfirm(false);
        job.setHomeTrash(a);
        r = job.run();
    } else {
        return 2;
    }
    for (const QString &e : r.errors)
        std::fprintf(stderr, "%s\n", e.toUtf8().constData());
    return r.ok ? 0 : 1;
}
