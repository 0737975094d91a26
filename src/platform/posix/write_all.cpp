/*
 * Writes a whole buffer to a descriptor, looping over partial writes and retrying interrupted
 * ones.
 */
#include "platform/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"

namespace orvane::posix {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retry_on_eintr(::write, fd, bytes.data(), bytes.size());
    if (n < 0) return fail(errno_text(errno));
    // A write that takes no bytes would loop forever, so it fails as EIO.
    if (n == 0) return fail(errno_text(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace orvane::posix
