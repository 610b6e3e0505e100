/*
 * Changes the extension of a list of files. usableExtension checks the typed text, renamedName
 * builds each new name, and renameKeepingTarget renames without replacing another file.
 * GroupRenameJob::run does this for each path in turn, counting progress, recording each success
 * as an old and new path pair and asking each failure's message as a notice.
 */
#include "fileutil/engine/grouprename.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/renamenoreplace.h"
#include "core/text/errnotext.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace fileutil {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

} // namespace

QString usableExtension(const QString &typed, QString *error)
{
    // Blanks and control characters at both ends are skipped only to test for emptiness; the
    // returned extension is the typed text untrimmed.
    qsizetype first = 0, last = typed.size();
    while (first < last && isBlankOrControl(typed.at(first)))
        ++first;
    while (last > first && isBlankOrControl(typed.at(last - 1)))
        --last;
    if (first == last) {
        if (error)
            *error = QStringLiteral("No new extension specified");
        return {};
    }
    QString ext = typed;
    // One leading dot is dropped: ".txt" and "txt" both give "txt", while "..txt" keeps one dot.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // A "/" would make the new name a path into another folder; a NUL would cut it short.
    if (ext.contains(QLatin1Char('/')) || ext.contains(QChar(0))) {
        if (error)
            *error = QStringLiteral("The new extension may not contain \"/\"");
        return {};
    }
    return ext;
}

QString renamedName(const QString &name, const QString &ext, ExtensionMode mode)
{
    const QString dotExt = QLatin1Char('.') + ext;
    // Append adds to the whole name: "a.tar" with "gz" gives "a.tar.gz". Otherwise a name without
    // an extension dot gets one appended, and one with it is cut there.
    if (mode == ExtensionMode::Append)
        return name + dotExt;
    const qsizetype dot = core::extensionDot(name);
    return dot < 0 ? name + dotExt : name.left(dot) + dotExt;
}

int renameKeepingTarget(const QByteArray &from, const QByteArray &to)
{
    // Unchanged name: nothing to rename; success when the file still exists, else the lstat errno.
    if (from == to) {
        struct stat st;
        return ::lstat(from.constData(), &st) == 0 ? 0 : errno;
    }
    // renameNoReplace refuses an existing target with EEXIST; any other result, 0 included, is
    // returned as is.
    const int e = core::renameNoReplace(from, to);
    if (e != EEXIST)
        return e;
    // One file under two spellings: a case-insensitive volume (vfat, cifs) finds the old file
    // under the new name. Hard links share the inode too, but have more than one link.
    struct stat a, b;
    if (::lstat(from.constData(), &a) != 0 || ::lstat(to.constData(), &b) != 0)
        return e;
    // Replacing is allowed only when both names reach the same single-link non-directory inode,
    // that is a change of case; a hard link or a folder keeps EEXIST.
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_nlink != 1 || S_ISDIR(a.st_mode))
        return e;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

QString renameFailedText(const QString &name, const QString &newName, int error)
{
    // ENOTEMPTY is reported as a name clash too.
    const QString why = error == EEXIST || error == ENOTEMPTY
                            ? QStringLiteral("a file named %1 exists").arg(newName)
                            : core::errnoText(error);
    return QStringLiteral("Unable to rename file ") + name + QStringLiteral(": ") + why;
}

core::Job::State GroupRenameJob::run()
{
    begin();
    m_notice.reset();
    // A cancel that came before run() is applied to the freshly reset notice by releasing it.
    if (isCancelled())
        m_notice.release();
    m_renamed = 0;
    m_renamedPaths.clear();
    m_counters.total = m_paths.size();
    for (const QString &path : std::as_const(m_paths)) {
        if (isCancelled())
            break;
        setCurrent(path);
        const QString name = core::fileNameOf(path);
        const QString newName = renamedName(name, m_ext, m_mode);
        // The new name stays in the file's own folder.
        const QString target = core::joinPath(core::folderOf(path), newName);
        const int e = renameKeepingTarget(core::encodePath(path), core::encodePath(target));
        ++m_counters.done;
        if (e == 0) {
            m_renamedPaths.append({path, target});
            // Counted atomically, with relaxed ordering.
            m_renamed.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        addFailure();
        // Without a listener a failure is only counted.
        if (m_notice.hasListener())
            m_notice.ask(renameFailedText(core::displayName(name), core::displayName(newName), e));
    }
    setCurrent({});
    return finish();
}

} // namespace fileutil
