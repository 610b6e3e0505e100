#pragma once
// Opening a file that was listed, for reading, without ever blocking.
#include <QFile>
#include <QString>

namespace core {

// Opens `path` for reading only when it is a regular file: a named pipe or device put where
// a file was listed is refused instead of waiting for a writer. The path is encoded
// losslessly, so names that are not valid UTF-8 open too.
bool openRegularFile(const QString &path, QFile &file);

} // namespace core
