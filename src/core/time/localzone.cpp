/*
 * Sets TZ to the zone file only when TZ is unset and /etc/localtime is readable.
 */
#include "core/time/localzone.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace core {

void pinLocalTimeZone()
{
    if (std::getenv("TZ") || ::access("/etc/localtime", R_OK) != 0)
        return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace core
