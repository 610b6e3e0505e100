#pragma once
// The system's text for an errno value, as every message of the program quotes it.
#include <QString>

namespace core {

// "No such file or directory" for ENOENT, and so on.
QString errnoText(int error);

} // namespace core
