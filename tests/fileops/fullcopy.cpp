// Copies SOURCE into FOLDER with the file operation engine and reports what happened, so a
// test can run it where FOLDER is a tiny file system that the test mounted for it.
#include "core/fs/pathcodec.h"
#include "fileops/engine/fileoperationjob.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <dirent.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    using namespace core;
    using namespace fileops;
    FileJob job(FileOp::Copy,
                FileJob::intoFolder({decodePath(QByteArray(argv[1]))}, decodePath(QByteArray(argv[2]))));
    const FileJobResult r = job.run();
    std::printf("ok=%d\nfatal=%s\n", int(r.ok), r.fatalError.toUtf8().constData());
    // What is left in the folder (this file system goes away with our namespace).
    if (DIR *d = ::opendir(argv[2])) {
        while (dirent *de = ::readdir(d))
            if (de->d_name[0] != '.' || (de->d_name[1] && (de->d_name[1] != '.' || de->d_name[2])))
                std::printf("entry=%s\n", de->d_name);
        ::closedir(d);
    }
    return 0;
}
