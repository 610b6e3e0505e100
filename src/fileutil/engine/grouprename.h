#pragma once
// Group rename: a new extension for every file of a list, replacing the current one or added
// after it. Each file is renamed by its own path (the listing's bytes), never over an existing
// name; a failure is told and the next file follows.
#include "core/job/job.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <utility>

namespace fileutil {

enum class ExtensionMode { Replace, Append };

// The extension typed by the user as the rename uses it: one leading "." dropped, the rest as
// it stands. Empty with `error` set when it cannot be used: blank once trimmed ("No new
// extension specified"), or holding "/" or a NUL, which would move the file elsewhere.
QString usableExtension(const QString &typed, QString *error);

// The new name of `name` with `ext` (as usableExtension gives it). Replace keeps the stem up to
// and including the last dot; a name without an extension (no dot, or a dot-file such as
// ".bashrc" whose only dot leads) gets ".ext" appended. Append adds ".ext" after the name.
QString renamedName(const QString &name, const QString &ext, ExtensionMode mode);

// Renames `from` to `to` (byte paths) without replacing anything at `to`. A new name equal to
// the old one leaves the file as it is and counts as done, whatever its link count. A change of
// case only on a case-insensitive volume (both names reach the same file, which has one link)
// is done as a plain rename. Returns 0 or an errno value (EEXIST when `to` is another file).
int renameKeepingTarget(const QByteArray &from, const QByteArray &to);

// "Unable to rename file " + name + ": " + why, where why is "a file named <newName> exists"
// for EEXIST and ENOTEMPTY, else the system's text for `error`.
QString renameFailedText(const QString &name, const QString &newName, int error);

// Group rename over full paths (decoded losslessly, as the listing gives them). A file that
// cannot be renamed is a failure whose message is asked as a notice, read before the next
// file runs (without a listener it is not asked).
class GroupRenameJob : public core::Job
{
public:
    GroupRenameJob(QStringList paths, QString ext, ExtensionMode mode)
        : m_paths(std::move(paths)), m_ext(std::move(ext)), m_mode(mode)
    {
    }

    void setNoticeListener(core::JobQuestion<QString, bool>::Listener listener)
    {
        m_notice.setListener(std::move(listener));
    }
    // Any thread: the notice has been read.
    bool acknowledge() { return m_notice.answer(true); }

    State run();

    // Any thread: the files renamed so far.
    int renamed() const { return m_renamed.load(std::memory_order_relaxed); }
    // After run(): the files renamed, (old path, new path) in the order given.
    const QList<std::pair<QString, QString>> &renamedPaths() const { return m_renamedPaths; }

protected:
    void cancelled() override { m_notice.release(); }

private:
    QStringList m_paths;
    QString m_ext;
    ExtensionMode m_mode;
    core::JobQuestion<QString, bool> m_notice;
    std::atomic<int> m_renamed{0};
    QList<std::pair<QString, QString>> m_renamedPaths;
};

} // namespace fileutil
