#pragma once

#include <cstdint>
#include <string_view>

namespace orvane {

class Clock;

// debug.log never grows past this; the lines before the last move are in debug.log.1.
inline constexpr std::uintmax_t kDebugLogLimit = 2'097'152;

// Appends "[<unix seconds>] <message>\n" to debug.log in the per-user data folder. When the
// line would take the file past kDebugLogLimit, the file first becomes debug.log.1 (replacing
// the older copy) and the line begins a new debug.log. Never fails from the caller's view and
// waits for nothing but other writers of the log: any thread may call it at any time, also
// while it holds a lock of its own.
//
// Every thread logs from anywhere, so the log reads the one system clock rather than have a
// clock carried through every caller; the overload takes the seconds from `clock`.
void debug_log(std::string_view message);
void debug_log(std::string_view message, const Clock& clock);

}  // namespace orvane
