#pragma once
// What a path names, asked through its exact bytes: the one existence and type check for
// paths that windows and engines hold decoded. QFileInfo cannot serve here: it turns a name
// that is not valid UTF-8 into another name.
#include <QString>

namespace core {

struct PathInfo
{
    bool exists = false; // the name is there (a dangling link counts)
    bool isLink = false; // the name itself is a symbolic link
    bool isDir = false;  // a folder, or a link to one
    bool isFile = false; // a regular file, or a link to one
    int error = 0;       // errno when the name is not there (or not reachable)
};

// lstat on the path's bytes, then stat through a link.
PathInfo pathInfo(const QString &path);

} // namespace core
