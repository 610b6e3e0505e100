#pragma once
// Deflates whole files on every core ahead of the writer, which takes the results in order.
// libzip then copies the ready data into the archive instead of compressing on one thread.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace archive {

class DeflatePool
{
public:
    struct Result
    {
        QByteArray data; // raw deflate stream
        quint32 crc = 0;
        qint64 size = 0; // bytes read from the file
        int error = 0;   // errno of a failed read
    };

    // Files larger than this go through libzip's own streaming compressor instead.
    static constexpr qint64 MaxFileSize = qint64(64) << 20;

    // Input bytes taken and not yet released, beyond which workers wait for the writer.
    static constexpr qint64 DefaultHeldLimit = qint64(96) << 20;

    // `paths` in the order the writer will ask for them; `cancel` stops the workers early.
    DeflatePool(QList<QByteArray> paths, int level, const std::atomic<bool> *cancel,
                qint64 heldLimit = DefaultHeldLimit);
    ~DeflatePool();
    DeflatePool(const DeflatePool &) = delete;
    DeflatePool &operator=(const DeflatePool &) = delete;

    // Blocks until entry `i` is compressed; nullptr when cancelled. Valid until release(i).
    const Result *wait(int i);
    void release(int i);

    // True for data of a compressed format that deflate cannot shrink: it is stored as it is.
    // `fast` is a compressor of the fastest level, used on a sample.
    static bool alreadyCompressed(const char *data, qint64 size, libdeflate_compressor *fast);
    // A stream of stored blocks: what incompressible data costs least as.
    static QByteArray storedBlocks(const char *data, qint64 size);

private:
    void work();

    QList<QByteArray> m_paths;
    int m_level;
    qint64 m_heldLimit;
    const std::atomic<bool> *m_cancel;
    std::vector<std::unique_ptr<Result>> m_results;
    std::vector<char> m_done;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a result is done
    std::condition_variable m_room;  // memory was released, or the writer wants more
    int m_next = 0;                  // the next entry a worker takes
    int m_wanted = 0;                // the entry the writer waits for
    qint64 m_held = 0;               // input bytes of entries taken and not released
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace archive
