#pragma once
// What the terminal and its reaper program agree on. The program includes the C library's
// headers only, so this header holds plain constants.

namespace orvane::posix::reaper {

// The program's file name, beside the terminal's executable.
inline constexpr const char* kProgram = "orvane-reaper";
// The descriptor on which the program reads "+group" and "-group" as 32-bit numbers.
inline constexpr int kSocket = 3;
// Sent instead of a group when the terminal ends on its own way and ends its other children
// itself: the program then leaves the terminal's process group alone.
inline constexpr int kEndingCleanly = 0;

}  // namespace orvane::posix::reaper
