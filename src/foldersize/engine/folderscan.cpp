#include "foldersize/engine/folderscan.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace foldersize {

namespace {

QByteArray childPath(const QByteArray &parent, const char *name)
{
    QByteArray p = parent;
    if (!p.endsWith('/'))
        p += '/';
    p += name;
    return p;
}

} // namespace

FolderScan::FolderScan(const QByteArray &startFolder)
{
    if (startFolder.isEmpty())
        return;
    QByteArray p = startFolder;
    if (!p.startsWith('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            p = childPath(QByteArray(cwd), p.constData());
    }
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    m_start = p;
}

static FolderScan::PhaseHook &phaseHook()
{
    static FolderScan::PhaseHook hook;
    return hook;
}

void FolderScan::setPhaseHook(PhaseHook hook)
{
    phaseHook() = std::move(hook);
}

void FolderScan::setPhase(Phase p)
{
    m_counters.done.store(0, std::memory_order_relaxed);
    m_phase.store(p, std::memory_order_release);
    if (phaseHook())
        phaseHook()(this, p);
}

void FolderScan::addUnreadable(Node *node, const QByteArray &entry, int error)
{
    addFailure();
    // Under the lock: siblings opened on two threads may both miss into their parent.
    std::lock_guard lock(m_unreadableLock);
    ++node->missed;
    m_missed.push_back({node, entry, error});
}

// Lists the tree: every folder on the start folder's volume gets a node, with the regular
// files directly in it counted. A folder that cannot be opened keeps 0 files and 0 bytes,
// and it, or the folder holding an entry that cannot be examined, counts what was missed.
// Each folder is read by one thread, which alone counts into its node; a folder's
// subfolders get their nodes from the thread that lists them, in its own store.
bool FolderScan::walk()
{
    m_recorders.clear();
    m_recorders.resize(size_t(m_threads));
    m_threadStores.clear();
    m_threadStores.resize(size_t(m_threads));

    core::ParallelFolderWalker walker(m_start);
    walker.setThreads(m_threads);
    walker.setSameVolume(true);
    walker.setCancelFlag(&cancelFlag());
    walker.setStartTag(&m_store.front());
    walker.setVisitor([this](const core::WalkEntry &e, int thread) {
        Node *node = static_cast<Node *>(e.folderTag);
        if (e.isDir()) {
            Node &child = m_threadStores[size_t(thread)].emplace_back();
            child.name = e.rawName();
            child.parent = node;
            node->children.push_back(&child);
            e.tag = &child;
        } else if (e.isFile()) {
            ++node->files;
            node->bytes += quint64(e.st->st_size);
            if (m_recordFiles)
                m_recorders[size_t(thread)].add(node, e.name, quint64(e.st->st_size));
        }
        return core::FolderWalker::Continue;
    });
    walker.setEnterHook([this](const core::WalkEntry &e, int) {
        // Another volume mounted below the start folder is not part of the scan.
        if (e.st->st_dev != m_device) {
            static_cast<Node *>(e.tag)->dropped = true;
            return core::FolderWalker::Skip;
        }
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
        return core::FolderWalker::Continue;
    });
    // The walker hands over the tag of the folder that could not be read, or of the one
    // holding the entry that could not be examined: either way the node that misses it.
    walker.setErrorHook([this](const core::FolderWalker::WalkError &e, int) {
        // A subfolder in a folder that cannot be searched is an entry missed there, not a row.
        if (e.entryTag)
            static_cast<Node *>(e.entryTag)->dropped = true;
        addUnreadable(static_cast<Node *>(e.tag), e.entryName ? QByteArray(e.entryName) : QByteArray(),
                      e.error);
        return core::FolderWalker::SkipFolder;
    });
    walker.run();
    if (walker.startError() != 0) {
        m_startError = walker.startError();
        return false;
    }
    return true;
}

bool FolderScan::run()
{
    clearCancel();
    begin();
    m_store.clear();
    m_threadStores.clear();
    m_nodes.clear();
    m_rows.clear();
    m_totals = {};
    m_startReadable = m_volumeRoot = false;
    m_unreadable.clear();
    m_missed.clear();
    m_startError = 0;
    m_files.clear();
    m_rowParents.clear();
    m_names.clear();
    m_types.clear();

    setPhase(Listing);
    if (!m_start.isEmpty()) {
        m_store.emplace_back().name = m_start;
        // The start folder is followed when it is a link (a home folder may be one).
        struct stat st, up;
        if (::stat(m_start.constData(), &st) != 0)
            m_startError = errno;
        else if (!S_ISDIR(st.st_mode))
            m_startError = ENOTDIR;
        m_startReadable = m_startError == 0;
        if (!m_startReadable) {
            addUnreadable(&m_store.front(), QByteArray(), m_startError);
        } else {
            m_device = st.st_dev;
            const QByteArray parent = childPath(m_start, "..");
            m_volumeRoot = m_start == "/" || (stat(parent.constData(), &up) == 0 && up.st_dev != st.st_dev);
            m_startReadable = walk();
        }
    }
    if (isCanceled()) {
        setPhase(Canceled);
        finish();
        return false;
    }

    // The listing order: depth first, each folder before its subfolders, siblings in the
    // order the file system returned them. Paths are made here, each from its parent's.
    if (!m_store.empty()) {
        std::vector<Node *> stack{&m_store.front()};
        m_store.front().path = m_start;
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            if (n->parent)
                n->path = childPath(n->parent->path, n->name.constData());
            m_nodes.push_back(n);
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                if (!(*it)->dropped)
                    stack.push_back(*it);
        }
    }
    for (const Missed &m : m_missed)
        m_unreadable.push_back(
            {m.entry.isEmpty() ? m.node->path : childPath(m.node->path, m.entry.constData()), m.error});
    m_missed.clear();

    // Own totals were counted while reading each folder; this pass gathers them per row.
    setPhase(Totaling);
    for (Node *n : m_nodes) {
        if (isCanceled()) {
            setPhase(Canceled);
            finish();
            return false;
        }
        n->subFiles = n->files;
        n->subBytes = n->bytes;
        n->subMissed = n->missed;
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
    }

    // Subtree totals in one pass from the deepest folders up: each folder hands its subtree
    // sums to its parent, which the listing placed before it.
    setPhase(Subtotaling);
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        if (isCanceled()) {
            setPhase(Canceled);
            finish();
            return false;
        }
        const Node *n = *it;
        if (n->parent) {
            n->parent->subFiles += n->subFiles;
            n->parent->subBytes += n->subBytes;
            n->parent->subMissed += n->subMissed;
        }
        m_counters.done.fetch_add(1, std::memory_order_relaxed);
    }

    // Rows sorted by path as text; a "/" behind each path keeps every subtree together.
    m_rows.reserve(qsizetype(m_nodes.size()));
    std::vector<QString> keys;
    keys.reserve(m_nodes.size());
    for (const Node *n : m_nodes) {
        FolderRow r;
        r.rawPath = n->path;
        r.path = core::displayName(core::decodePath(n->path));
        r.files = n->files;
        r.bytes = n->bytes;
        r.filesWithSubfolders = n->subFiles;
        r.bytesWithSubfolders = n->subBytes;
        r.unreadable = n->missed;
        r.unreadableWithSubfolders = n->subMissed;
        keys.push_back(r.path.endsWith(QLatin1Char('/')) ? r.path : r.path + QLatin1Char('/'));
        m_rows.append(std::move(r));
        m_totals.files += n->files;
        m_totals.bytes += n->bytes;
        m_totals.unreadable += n->missed;
    }
    m_totals.folders = m_rows.size();
    std::vector<qsizetype> order(size_t(m_rows.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return QStringView(keys[size_t(a)]).compare(QStringView(keys[size_t(b)])) < 0;
    });
    QList<FolderRow> sorted;
    sorted.reserve(m_rows.size());
    for (qsizetype i : order) {
        m_nodes[size_t(i)]->row = qint32(sorted.size());
        sorted.append(std::move(m_rows[i]));
    }
    m_rows = std::move(sorted);
    m_rowParents.assign(m_nodes.size(), -1);
    for (const Node *n : m_nodes)
        if (n->parent)
            m_rowParents[size_t(n->row)] = n->parent->row;
    std::sort(m_unreadable.begin(), m_unreadable.end(),
              [](const UnreadableItem &a, const UnreadableItem &b) { return a.rawPath < b.rawPath; });

    gatherFiles();

    setPhase(Finished);
    finish();
    return true;
}

void FolderScan::Recorder::add(Node *node, const char *name, quint64 bytes)
{
    if (runs.empty() || runs.back().first != node)
        runs.emplace_back(node, files.size());
    FileRecord f;
    f.bytes = bytes;
    f.name = names.size();
    const size_t length = std::strlen(name);
    names.insert(names.end(), name, name + length + 1);
    // A leading dot marks a hidden file, not an extension.
    const char *dot = std::strrchr(name, '.');
    if (dot && dot != name && dot[1] != '\0') {
        const auto [it, added] = typeIds.try_emplace(std::string(dot + 1), quint16(0));
        if (added && types.size() < 0xFFFF) {
            it->second = quint16(types.size());
            types.emplace_back(dot + 1);
        }
        f.type = it->second;
    }
    files.push_back(f);
}

// Joins what the threads recorded into one list and one name arena, numbers each file's
// folder by its row and the extensions once for the whole scan.
void FolderScan::gatherFiles()
{
    if (!m_recordFiles) {
        m_recorders.clear();
        return;
    }
    m_types.assign(1, QByteArray());
    std::unordered_map<std::string, quint16> ids;
    for (Recorder &r : m_recorders) {
        std::vector<quint16> typeMap(r.types.size(), 0);
        for (size_t t = 1; t < r.types.size(); ++t) {
            const auto [it, added] =
                ids.try_emplace(std::string(r.types[t].constData(), size_t(r.types[t].size())), quint16(0));
            if (added && m_types.size() < 0xFFFF) {
                it->second = quint16(m_types.size());
                m_types.push_back(r.types[t]);
            }
            typeMap[t] = it->second;
        }
        // Renumbered in place, then moved or appended, so little is held twice.
        const quint64 base = m_names.size();
        for (size_t k = 0; k < r.runs.size(); ++k) {
            const size_t end = k + 1 < r.runs.size() ? r.runs[k + 1].second : r.files.size();
            const qint32 row = r.runs[k].first->row;
            for (size_t i = r.runs[k].second; i < end; ++i) {
                FileRecord &f = r.files[i];
                f.name += base;
                f.folder = row;
                f.type = typeMap[f.type];
            }
        }
        if (m_files.empty()) {
            m_files = std::move(r.files);
            m_names = std::move(r.names);
        } else {
            m_files.insert(m_files.end(), r.files.begin(), r.files.end());
            m_names.insert(m_names.end(), r.names.begin(), r.names.end());
        }
        std::vector<FileRecord>().swap(r.files);
        std::vector<char>().swap(r.names);
    }
    m_recorders.clear();
}

QByteArray FolderScan::rawFilePath(const FileRecord &f) const
{
    return childPath(m_rows[f.folder].rawPath, fileName(f));
}

quint64 FolderScan::recordedBytes() const
{
    quint64 n = m_files.capacity() * sizeof(FileRecord) + m_names.capacity();
    for (const QByteArray &t : m_types)
        n += sizeof(QByteArray) + quint64(t.size());
    return n;
}

QStringList FolderScan::listingOrder() const
{
    QStringList list;
    for (const Node *n : m_nodes)
        list.append(core::displayName(core::decodePath(n->path)));
    if (m_volumeRoot && !list.isEmpty())
        list.append(list.takeFirst());
    return list;
}

} // namespace foldersize
