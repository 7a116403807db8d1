// The bytes that put a drawn terminal back as the shell expects it: the
// colours reset and the cursor shown, and the cursor hidden again while the
// program draws. The writer sends them at its start and end, and the
// signal handlers send them when a run is cut short; they are kept in one
// place so both ends always agree. Plain constants: a signal handler may
// read them.
#pragma once

#include <string_view>

namespace plixen::reset_strings {

inline constexpr std::string_view colours_reset = "\x1b[0m";  // SGR 0
inline constexpr std::string_view show_cursor = "\x1b[?25h";
inline constexpr std::string_view hide_cursor = "\x1b[?25l";

}  // namespace plixen::reset_strings
