#include "platform/executable.h"

#include <unistd.h>

#include <string>

namespace orvane {

std::optional<std::filesystem::path> executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // the link may have been cut; try with more room
  }
}

}  // namespace orvane
