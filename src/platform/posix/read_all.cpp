/*
 * Drains a descriptor into one string, reading 16 KiB chunks until read returns zero; an
 * interrupted read is retried, any other failure discards what was read.
 */
#include "platform/posix/read_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"

namespace orvane::posix {

Result<std::string> read_all(int fd) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = retry_on_eintr(::read, fd, buffer, sizeof buffer);
    if (n < 0) return fail(errno_text(errno));
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace orvane::posix
