#include "graphics/engine/convertjob.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"
#include "core/text/utility.h"
#include "graphics/engine/pictureloader.h"

#include <QFuture>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <set>
#include <sys/stat.h>

namespace graphics {

namespace {

bool statPath(const QString &path, struct stat &st)
{
    return ::stat(core::encodePath(path).constData(), &st) == 0;
}

using FileId = std::pair<dev_t, ino_t>;

// The entry a result would replace (a link itself: the result takes the link's place).
std::optional<FileId> entryId(const QString &path)
{
    struct stat st;
    if (::lstat(core::encodePath(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId(st.st_dev, st.st_ino);
}

// What a source stands for: its entry and, for a link, the file it leads to. A result on
// either takes the source's place or changes what it reads: the same name, a hard link,
// another spelling on a case-insensitive volume, a link.
void addSourceIds(const QString &path, std::set<FileId> &ids)
{
    if (const auto id = entryId(path))
        ids.insert(*id);
    struct stat st;
    if (statPath(path, st))
        ids.insert(FileId(st.st_dev, st.st_ino));
}

} // namespace

struct ConvertJob::Pending
{
    QString source;
    QString target;
    QFuture<QString> work; // running conversion; none when `error` was known at once
    QString error;
    bool skipped = false;
    bool sameTarget = false;
    bool targetIsSource = false;
};

ConvertJob::ConvertJob(const QStringList &sources, const QString &destinationFolder,
                       const WriteParameters &parameters)
    : m_sources(sources), m_destination(destinationFolder), m_parameters(parameters)
{
}

QString ConvertJob::targetFor(const QString &source, const QString &destinationFolder, TargetFormat format)
{
    QString base = core::fileNameOf(source);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot + 1);
    else
        base += QLatin1Char('.');
    return core::AddBackslash(destinationFolder) + base + extensionText(format);
}

QString convertPicture(const QString &source, const QString &target, const WriteParameters &parameters,
                       const std::atomic<bool> *cancel)
{
    struct stat st;
    if (!statPath(source, st))
        return core::errnoText(errno);
    const LoadedPicture picture = loadPicture(source, QSize(), cancel);
    if (!picture.ok())
        return picture.error;
    if (cancel && cancel->load())
        return QStringLiteral("cancelled");
    QString error;
    const QByteArray bytes = encodePicture(picture.image, parameters, &error);
    if (bytes.isEmpty())
        return error;
    core::SafeOutputFile out(target);
    out.setPermissions(st.st_mode);
    if (!out.open() || !out.write(bytes.constData(), bytes.size()) || (cancel && cancel->load()) ||
        !out.commit())
        return out.error() ? core::errnoText(out.error()) : QStringLiteral("cancelled");
    return {};
}

void ConvertJob::report(Pending &p)
{
    if (p.work.isValid())
        p.error = p.work.result();
    m_counters.done.fetch_add(1);
    if (p.skipped)
        return;
    if (p.error.isEmpty()) {
        m_written << p.target;
        return;
    }
    if (isCancelled())
        return; // the file being written when the run was cancelled: nothing to tell
    addFailure();
    ConvertQuestion q;
    q.kind = ConvertQuestion::Failure;
    q.source = p.source;
    q.target = p.target;
    q.reason = p.error;
    q.sameTarget = p.sameTarget;
    q.targetIsSource = p.targetIsSource;
    if (m_failureHook)
        m_failureHook(q);
    if (m_question.hasListener())
        m_question.ask(q);
}

void ConvertJob::drain(std::vector<Pending> &inflight, size_t keep)
{
    while (inflight.size() > keep) {
        report(inflight.front());
        inflight.erase(inflight.begin());
    }
}

void ConvertJob::run()
{
    begin();
    m_written.clear();
    m_question.reset();
    m_counters.total = m_sources.size();
    QThreadPool pool;
    pool.setMaxThreadCount(m_workers);
    std::vector<Pending> inflight;
    // The targets of this run so far, by name: a later source
    // never replaces what an earlier one produced (a.bmp and a.gif both to a.PNG).
    QSet<QByteArray> claimed;
    // Every source of the run, by identity: a result never replaces one, whether it was read
    // already or is still to come.
    std::set<FileId> sourceIds;
    for (const QString &source : std::as_const(m_sources))
        addSourceIds(source, sourceIds);
    for (const QString &source : std::as_const(m_sources)) {
        if (isCancelled())
            break;
        setCurrent(source);
        if (m_startHook)
            m_startHook(source);
        Pending p;
        p.source = source;
        p.target = targetFor(source, m_destination, m_parameters.format);
        const QByteArray key = core::encodePath(p.target);
        struct stat src, dst;
        const bool targetExists = statPath(p.target, dst);
        if (claimed.contains(key)) {
            p.sameTarget = true;
            p.error = QStringLiteral("%1 was written from an earlier file of this run")
                          .arg(core::displayName(core::fileNameOf(p.target)));
        } else if (targetExists && statPath(source, src) && src.st_dev == dst.st_dev &&
                   src.st_ino == dst.st_ino) {
            p.error = QStringLiteral("the file would replace itself");
        } else if (const auto id = entryId(p.target); id && sourceIds.contains(*id)) {
            p.targetIsSource = true;
            p.error = QStringLiteral("%1 is also a file of this conversion and is left as it is")
                          .arg(core::displayName(p.target));
        } else if (targetExists && !m_replaceExisting) {
            // The question comes after the messages of the files before this one.
            drain(inflight, 0);
            std::optional<ConvertAnswer> a;
            if (m_question.hasListener()) {
                ConvertQuestion q;
                q.kind = ConvertQuestion::Replace;
                q.source = source;
                q.target = p.target;
                a = m_question.ask(q);
            } else {
                a = ConvertAnswer::Skip;
            }
            if (!a || *a == ConvertAnswer::Cancel) {
                cancel();
                break;
            }
            if (*a == ConvertAnswer::Skip) {
                addFailure();
                p.skipped = true;
            }
        }
        if (p.error.isEmpty() && !p.skipped) {
            claimed.insert(key);
            const WriteParameters params = m_parameters;
            const std::atomic<bool> *flag = &cancelFlag();
            p.work = QtConcurrent::run(&pool, [s = p.source, t = p.target, params, flag] {
                return convertPicture(s, t, params, flag);
            });
        }
        inflight.push_back(std::move(p));
        drain(inflight, size_t(m_workers) - 1);
    }
    drain(inflight, 0);
    pool.waitForDone();
    finish();
}

} // namespace graphics
