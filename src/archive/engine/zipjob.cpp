/*
 * Builds or updates a ZIP archive from chosen files and folders, as a job. collect walks the specs
 * into candidates with their stored names. run drops duplicate names, copies or joins the old
 * archive into a partial file beside the target, adds every entry through libzip, then closes,
 * syncs and renames the partial file into place. Files up to DeflatePool::MaxFileSize go through a
 * libzip source callback that hands over data already deflated by a DeflatePool. The pool is built
 * only after every entry has its index, so each source reaches it through a pointer to the owning
 * unique_ptr.
 */
#include "archive/engine/zipjob.h"

#include "archive/engine/deflatepool.h"
#include "archive/engine/ziparchive.h"
#include "archive/engine/zipnames.h"
#include "archive/engine/zipsplit.h"
#include "core/fs/folderwalker.h"
#include "core/fs/partialname.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace archive {

struct ZipJob::Candidate
{
    QByteArray path;   // the file's bytes path
    QByteArray stored; // the stored name's bytes ("/" between folders; a folder ends in "/")
    qint64 mtime = 0;
    mode_t mode = 0;
    qint64 size = 0;
    bool isDir = false;
};

namespace {

// Copies all of `from` into `to` (both open), as fast as the file system allows.
int copyAll(int from, int to)
{
    for (;;) {
        // Null offsets make each call advance both file positions, so the read and write loop
        // below carries on from wherever this one stopped.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These four errors mean the call cannot serve these files and fall back to plain copying;
        // any other is returned as a failure.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    // A 64 KiB buffer on the stack; a short write is resumed until the whole chunk is written.
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(to, buf + off, size_t(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            off += w;
        }
    }
}

// A file entry whose data the deflate pool makes: libzip sees data already deflated, with its
// CRC and sizes, and copies it (or encrypts it) instead of compressing it again.
struct PrecompressedEntry
{
    // Points at run's unique_ptr, not at the pool, because entries are made before the pool
    // exists.
    std::unique_ptr<DeflatePool> *pool = nullptr;
    // Stays -1 when the add failed; run later gives each -2 entry its pool position (0, 1, ...) in
    // index order.
    int slot = -1; // -2: added, waiting for its place in the pool's order
    zip_uint64_t index = 0;
    QByteArray path;
    time_t mtime = 0;
    const DeflatePool::Result *result = nullptr;
    bool known = false; // the sizes and CRC below are filled in (they outlive the data)
    qint64 size = 0;
    qint64 compSize = 0;
    quint32 crc = 0;
    qint64 pos = 0;
    // Kept for ZIP_SOURCE_ERROR, which libzip asks for after a callback returns -1.
    zip_error_t error{};
};

bool fetch(PrecompressedEntry &e)
{
    // A result already fetched and not yet released is reused for the next read.
    if (e.result)
        return true;
    if (!*e.pool || e.slot < 0) {
        zip_error_set(&e.error, ZIP_ER_INTERNAL, 0);
        return false;
    }
    // wait blocks until the pool has deflated this slot; a null result means the pool was
    // cancelled.
    e.result = (*e.pool)->wait(e.slot);
    if (!e.result) {
        zip_error_set(&e.error, ZIP_ER_CANCELLED, 0);
        return false;
    }
    if (e.result->error != 0) {
        zip_error_set(&e.error, ZIP_ER_READ, e.result->error);
        // The failed result is dropped, so a later call does not read it as data.
        e.result = nullptr;
        return false;
    }
    // Sizes and CRC are copied out so STAT can still answer after CLOSE has released the data.
    e.known = true;
    e.size = e.result->size;
    e.compSize = e.result->data.size();
    e.crc = e.result->crc;
    return true;
}

void releaseResult(PrecompressedEntry &e)
{
    if (*e.pool && e.slot >= 0)
        (*e.pool)->release(e.slot);
    e.result = nullptr;
}

zip_int64_t precompressedSource(void *ud, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto &e = *static_cast<PrecompressedEntry *>(ud);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT: {
        // STAT can come before OPEN; it then fetches, waiting for the pool when the sizes are not
        // yet known.
        if (len < sizeof(zip_stat_t) || (!e.known && !fetch(e)))
            return -1;
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(e.size);
        st->comp_size = zip_uint64_t(e.compSize);
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = e.crc;
        st->mtime = e.mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        e.pos = 0;
        return fetch(e) ? 0 : -1;
    case ZIP_SOURCE_READ: {
        if (!fetch(e))
            return -1;
        // Once pos reaches the data size, n is 0, which ends the entry for libzip.
        const qint64 n = std::min<qint64>(qint64(len), e.result->data.size() - e.pos);
        std::memcpy(data, e.result->data.constData() + e.pos, size_t(n));
        e.pos += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        // libzip reads each entry once, in order: its memory goes back to the pool now.
        releaseResult(e);
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&e.error, data, len);
    // FREE also comes for a source whose add failed; releaseResult does nothing then, as slot is
    // still -1.
    case ZIP_SOURCE_FREE:
        releaseResult(e);
        zip_error_fini(&e.error);
        return 0;
    default:
        zip_error_set(&e.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

ZipJob::ZipJob(QString zipFile, QString sourceFolder, QList<FSpec> specs, AddOptions options,
               QByteArray password)
    : m_zipFile(std::move(zipFile)), m_sourceFolder(std::move(sourceFolder)), m_specs(std::move(specs)),
      m_options(options), m_password(std::move(password))
{
}

QStringList ZipJob::messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

void ZipJob::addMessage(const QString &text)
{
    std::lock_guard lock(m_lock);
    m_messages.append(text);
}

bool ZipJob::skipUnreadable(const QString &path, int error)
{
    const QString message =
        QStringLiteral("Cannot read %1: %2").arg(core::displayName(path), core::errnoText(error));
    // With no listener, or after Skip All, the error is only counted and recorded.
    if (!m_skipAllErrors && m_errorQuestion.hasListener()) {
        fileops::FileQuestion q;
        q.kind = fileops::FileQuestion::Error;
        q.source = path;
        q.message = message + QStringLiteral(". It is left out of the archive if you skip it.");
        const auto answer = m_errorQuestion.ask(q);
        // No answer counts as Cancel: the job stops, and false makes the caller stop too.
        if (!answer || answer->choice == fileops::FileAnswer::Cancel) {
            cancel();
            return false;
        }
        m_skipAllErrors = answer->forAll;
    }
    addFailure();
    addMessage(message);
    return true;
}

bool ZipJob::collect(QList<Candidate> &out)
{
    const QByteArray sourceBase = core::encodePath(m_sourceFolder);
    auto under = [](const QByteArray &path, const QByteArray &folder) {
        // The folder is matched with a trailing slash, so /a/bc is not under /a/b.
        return !folder.isEmpty() && path.startsWith(folder.endsWith('/') ? folder : folder + '/');
    };
    // A folder named from outside the source folder keeps its own name and inner structure
    // (relative to the folder it is in), never a flat list of its files.
    QByteArray base = sourceBase;
    auto storedFor = [&](const QByteArray &path) -> QByteArray {
        // Example: base /home/u and file /home/u/docs/x.txt give docs/x.txt; without dirNames, or
        // outside base, only x.txt is stored.
        if (m_options.dirNames && under(path, base))
            return path.mid(base.endsWith('/') ? base.size() : base.size() + 1);
        return core::fileNameOf(path);
    };
    auto isTarget = [&](const struct stat &st) {
        return st.st_dev == m_targetDev && st.st_ino == m_targetIno;
    };

    for (const FSpec &spec : m_specs) {
        if (isCancelled())
            return false;
        const QByteArray path = core::encodePath(spec.path);
        // A spec inside the source folder is named from it, and any other from its parent, so
        // folder /other/dir stores its files under dir/.
        base = path == sourceBase || under(path, sourceBase) ? sourceBase : core::folderOf(path);
        if (!spec.isFolder) {
            struct stat st;
            if (::stat(path.constData(), &st) != 0) {
                if (!skipUnreadable(spec.path, errno))
                    return false;
                continue;
            }
            if (!S_ISREG(st.st_mode) || isTarget(st))
                continue; // pipes and devices are no files to zip; the archive is never in itself
            // Found out now, not when the archive is written: one unreadable file would
            // otherwise fail the whole archive.
            if (::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) != 0) {
                if (!skipUnreadable(spec.path, errno))
                    return false;
                continue;
            }
            out.append(
                {path, storedFor(path), qint64(st.st_mtim.tv_sec), st.st_mode, qint64(st.st_size), false});
            continue;
        }
        // Each folder spec gets its own walker, which shares the job's cancel flag.
        core::FolderWalker walker(path);
        walker.setCancelFlag(&cancelFlag());
        // Without recursion the walker stays at depth 1 and subfolders are skipped below, so only
        // the folder's own files are added.
        if (!m_options.recurseDirs)
            walker.setMaxDepth(1);
        walker.setVisitor([&](const core::WalkEntry &e) {
            const QByteArray p = e.rawPath();
            if (e.isDir()) {
                if (!m_options.recurseDirs)
                    return core::FolderWalker::Skip;
                // Folder entries are made only with dirNames, with a trailing '/' on the stored
                // name.
                if (m_options.dirNames)
                    out.append({p, storedFor(p) + '/', qint64(e.st->st_mtim.tv_sec), e.st->st_mode, 0, true});
                return core::FolderWalker::Continue;
            }
            struct stat st = *e.st;
            // A link to a file is taken as the file; a link to a folder is not descended.
            if (S_ISLNK(st.st_mode) && ::fstatat(e.dirFd, e.name, &st, 0) != 0)
                return core::FolderWalker::Continue;
            // Checked after following a link, so a link to the target archive is left out as well.
            if (!S_ISREG(st.st_mode) || isTarget(st))
                return core::FolderWalker::Continue;
            // The access check uses the effective IDs (AT_EACCESS), relative to the folder being
            // walked.
            if (::faccessat(e.dirFd, e.name, R_OK, AT_EACCESS) != 0)
                return skipUnreadable(core::decodePath(p), errno) ? core::FolderWalker::Continue
                                                                  : core::FolderWalker::Stop;
            out.append({p, storedFor(p), qint64(st.st_mtim.tv_sec), st.st_mode, qint64(st.st_size), false});
            return core::FolderWalker::Continue;
        });
        // A folder that cannot be read has its contents skipped; the walk stops instead when the
        // user cancels.
        walker.setErrorHook([&](const core::FolderWalker::WalkError &err) {
            return skipUnreadable(core::decodePath(err.path), err.error) ? core::FolderWalker::SkipFolder
                                                                         : core::FolderWalker::StopWalk;
        });
        // A start folder that cannot be opened went through the error hook too.
        walker.run();
        if (isCancelled())
            return false;
    }
    return !isCancelled();
}

void ZipJob::run()
{
    begin();
    m_added = 0;
    const QByteArray target = core::encodePath(m_zipFile);
    struct stat targetSt;
    // The target's device and inode are recorded before collect runs, so the archive is never
    // added to itself.
    const bool exists = ::stat(target.constData(), &targetSt) == 0;
    if (exists) {
        m_targetDev = targetSt.st_dev;
        m_targetIno = targetSt.st_ino;
        ZipArchive probe;
        // Only an existing regular file that opens as a ZIP archive is written over.
        if (!S_ISREG(targetSt.st_mode) || !probe.open(m_zipFile)) {
            finish(QStringLiteral("%1 exists and is not a Zip file; it was left as it was")
                       .arg(core::displayName(m_zipFile)));
            return;
        }
    }
    // A split set is joined into the new archive, then its volumes go.
    const QStringList oldVolumes = exists ? splitVolumes(m_zipFile) : QStringList{};
    const bool split = oldVolumes.size() > 1;
    const bool freshen = exists && m_options.freshen;
    // Freshen wins when both are set; update applies only without it, and neither applies to a new
    // archive.
    const bool update = exists && m_options.update && !freshen;

    QList<Candidate> candidates;
    if (!collect(candidates)) {
        finish();
        return;
    }
    // One entry per stored name: a later file of the same name is refused, never written.
    QSet<QByteArray> seen;
    QList<Candidate> files;
    for (Candidate &c : candidates) {
        // Candidates keep collect's order, so the first of a name wins; a duplicate folder is
        // dropped without a message.
        if (seen.contains(c.stored)) {
            if (!c.isDir) {
                addFailure();
                addMessage(QStringLiteral("%1 is not added: the archive already gets an entry named %2")
                               .arg(core::displayName(core::decodePath(c.path)),
                                    core::displayName(core::decodePath(c.stored))));
            }
            continue;
        }
        seen.insert(c.stored);
        files.append(std::move(c));
    }
    // With an existing archive and nothing to add, the job still goes on with a copy of the
    // archive.
    if (files.isEmpty() && !exists) {
        finish(QStringLiteral("Error - no files to zip!"));
        return;
    }

    // The new archive is made beside the target, from a copy of the old one when there is one.
    const QByteArray folder = core::folderOf(target);
    const int dirFd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        finish(QStringLiteral("Cannot write in %1: %2")
                   .arg(core::displayName(core::decodePath(folder)), core::errnoText(errno)));
        return;
    }
    QByteArray partial;
    // openPartialFile returns the name it chose in partial, relative to dirFd.
    const int out = core::openPartialFile(dirFd, core::fileNameOf(target), 0600, &partial);
    if (out < 0) {
        const int err = errno;
        ::close(dirFd);
        finish(QStringLiteral("Cannot write %1: %2").arg(core::displayName(m_zipFile), core::errnoText(err)));
        return;
    }
    const QByteArray partialPath = folder.isEmpty() ? partial : core::joinPath(folder, partial);
    // Every failure from here on removes the partial file and leaves the target as it was.
    auto dropPartial = [&] { ::unlinkat(dirFd, partial.constData(), 0); };
    if (exists) {
        QString error;
        if (split) {
            // The join reads back what it wrote: it needs the partial file open for both.
            const int rw = ::openat(dirFd, partial.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            error = rw < 0 ? core::errnoText(errno) : joinSplitSet(m_zipFile, rw);
            if (rw >= 0)
                ::close(rw);
        } else {
            // A plain archive is copied whole into the partial file, so libzip edits the copy and
            // not the target.
            const int in = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
            const int err = in < 0 ? errno : copyAll(in, out);
            if (in >= 0)
                ::close(in);
            if (err != 0)
                error = core::errnoText(err);
        }
        if (!error.isEmpty()) {
            ::close(out);
            dropPartial();
            ::close(dirFd);
            finish(QStringLiteral("Cannot write %1: %2").arg(core::displayName(m_zipFile), error));
            return;
        }
    }
    ::close(out);

    // The pool is made once every entry has its index, and outlives the archive handle.
    std::unique_ptr<DeflatePool> pool;
    // A deque keeps each entry at its address while more are added, which the pointers handed to
    // libzip's source callbacks need.
    std::deque<PrecompressedEntry> precompressed;
    int zerr = 0;
    // Flags of 0 open the copied archive; ZIP_TRUNCATE makes the empty partial file a new one.
    zip_t *za = zip_open(partialPath.constData(), exists ? 0 : ZIP_TRUNCATE, &zerr);
    if (!za) {
        dropPartial();
        ::close(dirFd);
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        finish(QString::fromUtf8(zip_error_strerror(&ze)));
        zip_error_fini(&ze);
        return;
    }
    qint64 bytes = 0;
    // bytesTotal counts every file, including those that freshen or update skip later.
    for (const Candidate &c : files)
        bytes += c.size;
    m_counters.total = files.size();
    m_counters.bytesTotal = bytes;

    for (const Candidate &c : files) {
        if (isCancelled())
            break;
        const zip_int64_t existing = zip_name_locate(za, c.stored.constData(), ZIP_FL_ENC_RAW);
        if (existing >= 0 && (freshen || update)) {
            zip_stat_t zs;
            // An entry whose time libzip cannot give is replaced.
            if (zip_stat_index(za, zip_uint64_t(existing), 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME) &&
                c.mtime <= qint64(zs.mtime) + TimeTolerance)
                continue; // not newer, allowing for the 2-second resolution
        } else if (existing < 0 && freshen) {
            continue; // freshen only replaces what is there
        }
        const QString shown = core::decodePath(c.stored);
        setCurrent(shown);
        if (m_progress)
            m_progress(shown);
        zip_int64_t index;
        if (c.isDir) {
            // A folder entry already in the archive is kept as it is.
            if (existing >= 0)
                continue;
            index = zip_dir_add(za, c.stored.constData(), ZIP_FL_ENC_GUESS);
        } else {
            zip_source_t *src = nullptr;
            // Small files go through the pool; bigger ones are read and compressed by libzip when
            // it writes.
            if (c.size <= DeflatePool::MaxFileSize) {
                PrecompressedEntry &e = precompressed.emplace_back();
                e.pool = &pool;
                e.mtime = time_t(c.mtime);
                zip_error_init(&e.error);
                src = zip_source_function(za, precompressedSource, &e);
            } else {
                src = zip_source_file(za, c.path.constData(), 0, -1);
            }
            index =
                src ? zip_file_add(za, c.stored.constData(), src, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE) : -1;
            // A source that libzip refused to add is freed here. Its FREE command finalises the
            // entry's error, and the entry stays in the deque with slot -1.
            if (src && index < 0)
                zip_source_free(src);
            if (c.size <= DeflatePool::MaxFileSize) {
                if (index >= 0) {
                    precompressed.back().index = zip_uint64_t(index);
                    precompressed.back().slot = -2;
                    precompressed.back().path = c.path;
                } else if (!src) {
                    zip_error_fini(&precompressed.back().error);
                    precompressed.pop_back();
                }
            }
        }
        if (index < 0) {
            addFailure();
            addMessage(QStringLiteral("%1 is not added: %2")
                           .arg(core::displayName(shown), QString::fromUtf8(zip_strerror(za))));
            // Clearing the error keeps one failed entry from showing up in a later message.
            zip_error_clear(za);
            continue;
        }
        const auto i = zip_uint64_t(index);
        // The Unix mode goes in the high 16 bits, the same place readEntries reads it from.
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(c.mode) << 16);
        zip_file_set_mtime(za, i, time_t(c.mtime), 0);
        if (!c.isDir) {
            // Level 9 for libzip's own compression, the same level the pool is given.
            zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 9);
            // An empty password leaves the entry unencrypted even when encryption is asked for.
            if (m_options.encrypt && !m_password.isEmpty())
                zip_file_set_encryption(za, i, m_options.aes ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE,
                                        m_password.constData());
        }
        ++m_added;
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
    }

    // libzip writes entries by index: the pool deflates them in that order on every core.
    {
        std::vector<PrecompressedEntry *> order;
        for (PrecompressedEntry &e : precompressed)
            if (e.slot == -2)
                order.push_back(&e);
        // Slots are given in index order, matching the order in which libzip asks for entries, so
        // the pool can work ahead of the writer.
        std::sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->index < b->index; });
        QList<QByteArray> paths;
        for (size_t k = 0; k < order.size(); ++k) {
            order[k]->slot = int(k);
            paths.append(order[k]->path);
        }
        // Created only now, after every source holds its slot; the sources reach it through
        // e.pool.
        pool = std::make_unique<DeflatePool>(std::move(paths), 9, &cancelFlag());
    }

    zip_register_progress_callback_with_state(
        za, 0.01,
        [](zip_t *, double part, void *ud) {
            auto *self = static_cast<ZipJob *>(ud);
            // part is libzip's fraction done, turned into bytes of the job's total.
            self->m_counters.bytesDone = qint64(part * double(self->m_counters.bytesTotal.load()));
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        za, [](zip_t *, void *ud) { return static_cast<ZipJob *>(ud)->isCancelled() ? 1 : 0; }, nullptr,
        this);

    // zip_close writes everything and runs the sources. On failure or cancel the handle is
    // discarded, the partial file removed and m_added reset to 0.
    if (isCancelled() || zip_close(za) != 0) {
        // A cancel finishes with no error text.
        const QString error = isCancelled() ? QString() : QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        dropPartial();
        ::close(dirFd);
        m_added = 0;
        finish(error);
        return;
    }
    // libzip wrote the partial name anew: make it durable, give it the old archive's bits
    // (or the usual ones), and put it in place.
    const int done = ::openat(dirFd, partial.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // The data is synced before the rename, so the renamed file's contents are on disk first.
    if (done < 0 || ::fsync(done) != 0) {
        const int err = errno;
        if (done >= 0)
            ::close(done);
        dropPartial();
        ::close(dirFd);
        finish(QStringLiteral("Cannot write %1: %2").arg(core::displayName(m_zipFile), core::errnoText(err)));
        return;
    }
    ::fchmod(done, exists ? (targetSt.st_mode & 0777) : (0666 & ~core::currentUmask()));
    ::close(done);
    // renameat replaces the target in one step within the same folder.
    if (::renameat(dirFd, partial.constData(), dirFd, core::fileNameOf(target).constData()) != 0) {
        const int err = errno;
        dropPartial();
        ::close(dirFd);
        finish(QStringLiteral("Cannot write %1: %2").arg(core::displayName(m_zipFile), core::errnoText(err)));
        return;
    }
    ::fsync(dirFd);
    ::close(dirFd);
    // The old volumes are removed only after the rename; every listed volume but the last goes.
    if (split) {
        // The volumes of the old set were joined into the new archive: they go.
        for (int i = 0; i + 1 < oldVolumes.size(); ++i)
            ::unlink(core::encodePath(oldVolumes[i]).constData());
    }
    // A span is cut from the finished archive; one that fits a volume stays whole.
    struct stat made;
    // Example: with spanSize 1000, an archive of 1000 bytes stays whole and one of 1001 is split.
    if (m_options.spanSize > 0 && ::stat(target.constData(), &made) == 0 &&
        made.st_size > m_options.spanSize) {
        const QString error = splitArchive(m_zipFile, m_zipFile, m_options.spanSize);
        if (!error.isEmpty()) {
            finish(QStringLiteral("Cannot split %1: %2").arg(core::displayName(m_zipFile), error));
            return;
        }
    }
    finish();
}

} // namespace archive
