#pragma once
// Reading a folder's records with getdents64 straight into a buffer of the caller's size:
// readdir would read the same records through its own 32 KiB buffer.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace core {

// One record as the kernel writes it.
struct LinuxDirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Fills `buffer` with records of the folder open on `fd`: the bytes written, 0 at the end,
// -1 with errno set.
inline long readDirents(int fd, void *buffer, size_t size)
{
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

} // namespace core
