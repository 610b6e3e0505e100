// libFuzzer target: the archive directory reader (libzip with our name decoding, sizes and
// the listing's texts), and the joining of a split set whose last volume is the input.
#include "archive/engine/ziparchive.h"
#include "archive/engine/zipnames.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader opens by path: give it the input as an in-memory file.
    const int fd = ::memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
        if (const auto listing = archive::readZipListing(path)) {
            const preview::GridTable table = archive::zipListingTable(*listing);
            for (const archive::ZipEntry &e : *listing) {
                archive::unsafeNameReason(e.name);
                archive::linkStaysInside(archive::folderPart(e.name), e.rawName);
            }
            (void)table;
        }
    }
    ::close(fd);
    return 0;
}
