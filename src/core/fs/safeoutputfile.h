#pragma once
// Writing a file safely into place: the data goes to a private temporary beside the target and
// replaces the target only once it is complete and on the disk.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace core {

// The process's file creation mask, read without changing it.
mode_t currentUmask();

// Flushes a folder's entries to the disk, so that a rename into it survives a power cut.
// False with errno set; file systems that cannot flush a folder count as done.
bool syncFolder(const QString &folder);

// One output file. open() creates the temporary in the target's folder (exclusively, mode 0600,
// so nobody else can read the data while it is written); commit() flushes it, gives it its
// final permission bits masked by the umask, renames it over the target and flushes the
// folder. Anything else (abort(), a failed commit, destruction) removes the temporary and
// leaves an existing target as it was.
class SafeOutputFile
{
public:
    // Which step failed.
    enum class Step { None, Create, Write, Sync, Rename };

    explicit SafeOutputFile(const QString &target);
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile &) = delete;
    SafeOutputFile &operator=(const SafeOutputFile &) = delete;

    // The permission bits the output gets, before the umask: a source's bits for a converted
    // file (as `cp` does), 0666 by default. Only the 0777 bits are used.
    void setPermissions(mode_t mode) { m_mode = mode & 0777; }

    bool open();
    // Writes all of `size` bytes, retrying short writes.
    bool write(const void *data, qint64 size);
    bool commit();
    void abort();

    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    QString target() const;
    // The temporary's path while there is one (for messages and tests).
    QString temporaryPath() const;

    // The errno of the failed step, 0 while none failed.
    int error() const { return m_error; }
    Step failedStep() const { return m_failedStep; }

private:
    bool fail(Step step, int error);

    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    mode_t m_mode = 0666;
    int m_error = 0;
    Step m_failedStep = Step::None;
};

} // namespace core
