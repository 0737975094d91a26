#include "common/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/data_dir.h"

namespace orvane {

void debug_log(std::string_view message) {
  const auto dir = user_data_dir();
  if (!dir || !create_user_data_dir()) return;

  std::string line = "[" + std::to_string(unix_seconds()) + "] ";
  line.append(message);
  line += '\n';

  // O_APPEND puts each write at the end, so lines from other threads and processes never
  // overwrite one another; one write per line keeps a line whole.
  const auto path = *dir / "debug.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace orvane
