#include "core/text/errnotext.h"

#include <cstring>

namespace core {

QString errnoText(int error)
{
    // strerror_r, not strerror: jobs ask from worker threads.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace core
