#pragma once
// The reading of /proc/net/tcp and tcp6 text, apart from the files (fuzzed on its own).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::posix {

struct ListeningSocket {
  uint64_t inode = 0;
  uint32_t uid = 0;  // the socket's owner
};

// The LISTEN rows on `port`, in table order; none for a malformed table.
std::optional<std::vector<ListeningSocket>> listening_sockets(std::string_view table,
                                                              uint16_t port);

}  // namespace orvane::posix
