// Times Blowfish CBC encryption of 64 MiB handed over in 8192-byte calls, as the file routines
// do. Prints the median CPU seconds of the runs for bench/cases/blowfish-cbc.sh: CPU time, as
// `openssl speed` measures by default, so that other load on the machine does not skew the ratio.
#include "crypto/engine/blowfish.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

static double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 total = 64ll << 20;
    const int piece = 8192;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // One piece-sized buffer reused, as a file is streamed: the cipher is measured, not memory.
    std::vector<uchar> buffer(piece);
    for (auto &b : buffer)
        b = uchar(QRandomGenerator::global()->bounded(256));
    uchar key[32];
    for (auto &b : key)
        b = uchar(QRandomGenerator::global()->bounded(256));

    crypto::Blowfish bf;
    bf.SetKey(key, 256);
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        bf.ResetChain();
        const double start = cpuSeconds();
        for (qint64 done = 0; done < total; done += piece)
            bf.EncryptCbc(buffer.data(), buffer.data(), piece);
        times.push_back(cpuSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
