#pragma once
// The reading of /proc/net/tcp and tcp6 text, apart from the files (fuzzed on its own).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::posix {

// The socket inodes of the LISTEN rows on `port`, in table order; none for a malformed table.
std::optional<std::vector<uint64_t>> listening_inodes(std::string_view table, uint16_t port);

}  // namespace orvane::posix
