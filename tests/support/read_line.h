#pragma once
// A line from a child process, for a handshake such as a server reporting its display.

#include <chrono>
#include <string>

namespace orvane::test {

// The first line written to `fd`, without its line feed; empty when none arrives within
// `timeout`.
std::string read_line(int fd, std::chrono::milliseconds timeout);

}  // namespace orvane::test
