/*
 * Collects bytes from a descriptor until a line feed arrives, the deadline passes, or the
 * descriptor reports an error or end of file; bytes read past the first line feed are dropped.
 */
#include "support/read_line.h"

#include <poll.h>
#include <unistd.h>

namespace orvane::test {

std::string read_line(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    // The time left is recomputed on every pass, so `timeout` bounds the whole call rather than
    // each poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  const auto end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

}  // namespace orvane::test
