#pragma once

namespace core {

// Names the system's local time zone in TZ when nothing else does, before any thread starts.
// Without TZ the C library looks at /etc/localtime again (a stat by path) on every local time
// conversion: once per entry when an archive of 100,000 entries is read, once per file date
// shown in a large folder. ":/etc/localtime" is the same zone, read once; programs started
// from here inherit it and read the file afresh. Does nothing when TZ is set, even to "".
void pinLocalTimeZone();

} // namespace core
