#include "archive/engine/deflatepool.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

int readWhole(const QByteArray &path, QByteArray &out)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno ? errno : EINVAL;
        ::close(fd);
        return err;
    }
    out.resize(qsizetype(std::max<off_t>(st.st_size, 0)) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + have, size_t(out.size() - have));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        have += n;
    }
    ::close(fd);
    out.truncate(have);
    return 0;
}

} // namespace

QByteArray DeflatePool::storedBlocks(const char *data, qint64 size)
{
    constexpr qint64 Block = 65535;
    QByteArray out;
    out.reserve(qsizetype(size + (size / Block + 1) * 5));
    qint64 off = 0;
    do {
        const qint64 n = std::min(Block, size - off);
        const bool last = off + n == size;
        const char head[5] = {char(last ? 1 : 0), char(n & 0xff), char(n >> 8), char(~n & 0xff),
                              char((~n >> 8) & 0xff)};
        out.append(head, 5);
        out.append(data + off, qsizetype(n));
        off += n;
    } while (off < size);
    return out;
}

DeflatePool::DeflatePool(QList<QByteArray> paths, int level, const std::atomic<bool> *cancel,
                         qint64 heldLimit)
    : m_paths(std::move(paths)), m_level(level), m_heldLimit(heldLimit), m_cancel(cancel)
{
    m_results.resize(size_t(m_paths.size()));
    m_done.assign(size_t(m_paths.size()), 0);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int count = std::min<int>(std::min(cores, 8), std::max<int>(1, int(m_paths.size())));
    for (int i = 0; i < count && !m_paths.isEmpty(); ++i)
        m_workers.emplace_back([this] { work(); });
}

DeflatePool::~DeflatePool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    for (std::thread &t : m_workers)
        t.join();
}

void DeflatePool::work()
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(m_level);
    QByteArray input;
    for (;;) {
        int i;
        {
            std::unique_lock lock(m_mutex);
            // Take the next entry when there is room, or always when the writer waits for it: the
            // data waiting for the writer stays bounded, so a big tree never sits in memory.
            m_room.wait(lock, [&] {
                return m_stop || m_next >= m_paths.size() || m_held < m_heldLimit || m_next <= m_wanted;
            });
            if (m_stop || m_next >= m_paths.size())
                break;
            i = m_next++;
        }
        auto r = std::make_unique<Result>();
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
            r->error = ECANCELED;
        } else if ((r->error = readWhole(m_paths[i], input)) == 0) {
            r->size = input.size();
            r->crc = libdeflate_crc32(0, input.constData(), size_t(input.size()));
            const size_t bound = c ? libdeflate_deflate_compress_bound(c, size_t(input.size())) : 0;
            size_t n = 0;
            if (c) {
                r->data.resize(qsizetype(bound));
                n = libdeflate_deflate_compress(c, input.constData(), size_t(input.size()), r->data.data(),
                                                bound);
            }
            // Stored blocks when deflate does not pay (already compressed data).
            if (n == 0 || qint64(n) >= r->size)
                r->data = storedBlocks(input.constData(), r->size);
            else
                r->data.truncate(qsizetype(n));
            r->data.squeeze();
        }
        {
            std::lock_guard lock(m_mutex);
            m_held += r->size;
            m_results[size_t(i)] = std::move(r);
            m_done[size_t(i)] = 1;
        }
        m_ready.notify_all();
    }
    libdeflate_free_compressor(c);
}

const DeflatePool::Result *DeflatePool::wait(int i)
{
    std::unique_lock lock(m_mutex);
    if (i > m_wanted) {
        m_wanted = i;
        m_room.notify_all();
    }
    while (!m_done[size_t(i)]) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            return nullptr;
        m_ready.wait_for(lock, std::chrono::milliseconds(50));
    }
    return m_results[size_t(i)].get();
}

void DeflatePool::release(int i)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_done[size_t(i)] || !m_results[size_t(i)])
            return;
        m_held -= m_results[size_t(i)]->size;
        m_results[size_t(i)].reset();
    }
    m_room.notify_all();
}

} // namespace archive
