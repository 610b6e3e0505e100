#include "archive/engine/deflatepool.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <initializer_list>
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

// The signatures of formats whose content is compressed already.
bool hasCompressedSignature(const uchar *d, qint64 n)
{
    auto starts = [&](std::initializer_list<uchar> sig) {
        return n >= qint64(sig.size()) && std::equal(sig.begin(), sig.end(), d);
    };
    if (n >= 2 && d[0] == 0x78 && (d[0] << 8 | d[1]) % 31 == 0 && (d[1] & 0x20) == 0)
        return true; // zlib stream
    return starts({0x1f, 0x8b}) || starts({'P', 'K', 3, 4}) || starts({0x89, 'P', 'N', 'G'}) ||
           starts({0xff, 0xd8, 0xff}) || starts({0xfd, '7', 'z', 'X', 'Z', 0}) || starts({'B', 'Z', 'h'}) ||
           starts({'7', 'z', 0xbc, 0xaf, 0x27, 0x1c}) || starts({0x28, 0xb5, 0x2f, 0xfd}) ||
           starts({'R', 'a', 'r', '!'});
}

} // namespace

bool DeflatePool::alreadyCompressed(const char *data, qint64 size, libdeflate_compressor *fast)
{
    // A compressed format whose middle the fastest deflate cannot shrink either: the full search
    // would only look for matches it cannot find, then store the data anyway. The format alone
    // is no proof (a stream may hold stored blocks), nor are evenly spread bytes (a repeating
    // ramp of every byte value has them), so both are asked.
    const auto *d = reinterpret_cast<const uchar *>(data);
    if (!fast || size < 1024 || !hasCompressedSignature(d, size))
        return false;
    const qint64 n = std::min<qint64>(size, 8192);
    const char *from = data + (size - n) / 2;
    char out[8192 + 512];
    const size_t got = libdeflate_deflate_compress(fast, from, size_t(n), out, sizeof out);
    return got == 0 || qint64(got) * 100 >= n * 98;
}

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
    libdeflate_compressor *fast = libdeflate_alloc_compressor(1);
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
            if (c && !alreadyCompressed(input.constData(), r->size, fast)) {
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
    libdeflate_free_compressor(fast);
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
