/*
 * Builds hidden partial names beside an item and creates the item under one, retrying with a new
 * random part on each name clash. openPartialFile is createPartial with an exclusive openat as its
 * maker.
 */
#include "core/fs/partialname.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace core {

QByteArray partialName(const QByteArray &name)
{
    // Example: "report.txt" gives ".report.txt.qvpart-" followed by the random value in lowercase
    // hex without leading zeros, so the suffix length varies.
    return "." + name.left(100) + ".qvpart-" +
           QByteArray::number(quint64(QRandomGenerator::global()->generate64()), 16);
}

int createPartial(const QByteArray &name, QByteArray *partial, const std::function<int(const char *)> &make)
{
    // At most 100 tries. Only EEXIST leads to another name; if every try clashes, EEXIST is
    // returned and *partial is left untouched.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = partialName(name);
        const int e = make(candidate.constData());
        if (e == 0) {
            *partial = candidate;
            return 0;
        }
        if (e != EEXIST)
            return e;
    }
    return EEXIST;
}

int openPartialFile(int dirFd, const QByteArray &name, mode_t mode, QByteArray *partial)
{
    int fd = -1;
    const int e = createPartial(name, partial, [&](const char *candidate) {
        fd = ::openat(dirFd, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0 ? 0 : errno;
    });
    if (e != 0) {
        errno = e;
        return -1;
    }
    return fd;
}

} // namespace core
