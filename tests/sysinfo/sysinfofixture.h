/*
 * Builds one `SystemFacts` value from fixed strings shaped like os-release, /proc/cpuinfo,
 * /proc/meminfo and uname output. This gives the system-information tests the same input on every
 * machine.
 */
#pragma once
// A machine described by fixed texts: Debian, one x86 processor, 64 GiB of memory, no swap.
#include "sysinfo/engine/systeminfo.h"

inline sysinfo::SystemFacts fixedFacts()
{
    sysinfo::SystemFacts f;
    // The tests show PRETTY_NAME as the name that gets displayed; NAME and VERSION_ID sit beside
    // it.
    f.osRelease = QStringLiteral("NAME=\"Debian GNU/Linux\"\n"
                                 "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                 "VERSION_ID=\"12\"\n");
    f.kernelRelease = QStringLiteral("6.1.0-18-amd64");
    f.kernelVersion = QStringLiteral("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)");
    // Two processor blocks carry the same vendor and model, and the expected CPU line names them
    // once.
    f.cpuInfo = QStringLiteral("processor\t: 0\n"
                               "vendor_id\t: GenuineIntel\n"
                               "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n\n"
                               "processor\t: 1\n"
                               "vendor_id\t: GenuineIntel\n"
                               "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n");
    // MemTotal 67108864 kB × 1024 = 68,719,476,736 bytes. All swap figures are zero, giving 0
    // bytes and 0%.
    f.memInfo = QStringLiteral("MemTotal:       67108864 kB\n"
                               "MemFree:        12345678 kB\n"
                               "SwapCached:            0 kB\n"
                               "SwapTotal:             0 kB\n"
                               "SwapFree:              0 kB\n");
    f.computerName = QStringLiteral("buildhost");
    f.userName = QStringLiteral("alice");
    f.networkUserName = QStringLiteral("alice");
    f.defaultPrinter = QStringLiteral("Office_Laser");
    return f;
}
