#include "platform/executable.h"

#include "platform/posix/fd.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvane {

Result<std::filesystem::path> executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return fail("/proc/self/exe: " + posix::errno_text(errno));
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // the link may have been cut; try with more room
  }
}

}  // namespace orvane
