#pragma once
// The one maker of temporary names for partial files (the copy engine's files, links and
// pipes, SafeOutputFile's outputs): hidden, beside the item they become (one volume, so the
// final rename is atomic), short enough for any name length, and unique. Each is created
// exclusively with a fresh random part on every attempt, so a leftover of a killed process
// never blocks the next one.
#include <QByteArray>
#include <functional>

#include <sys/types.h>

namespace core {

// ".NAME.qvpart-XXXXXXXX": NAME cut to 100 bytes, XXXXXXXX a fresh random number.
QByteArray partialName(const QByteArray &name);

// Calls `make` with fresh partial names of `name` until it returns anything but EEXIST;
// `make` creates the item exclusively and returns 0 or an errno value. Returns 0 with
// *partial set to the name it made, or the errno value.
int createPartial(const QByteArray &name, QByteArray *partial, const std::function<int(const char *)> &make);

// A regular file of mode `mode` created exclusively in the folder `dirFd` (or AT_FDCWD)
// and opened for writing. The descriptor, or -1 with errno set.
int openPartialFile(int dirFd, const QByteArray &name, mode_t mode, QByteArray *partial);

} // namespace core
