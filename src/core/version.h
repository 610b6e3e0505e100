#pragma once
// The program's name and version as the About box shows them.
namespace core {
inline constexpr const char *ProgramName = "Quorvane";
inline constexpr const char *ProgramVersion = "1.31";
} // namespace core
