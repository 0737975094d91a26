// The /proc/net/tcp reader: any table text is read without a crash; the sockets it answers
// are at most one per row.
//
// Input: two bytes of port (big-endian), then the table's text.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/posix/listen_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint16_t port = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const auto table = orvane::fuzz::as_text(data + 2, size - 2);
  const auto sockets = orvane::posix::listening_sockets(table, port);
  if (!sockets) return 0;
  std::size_t lines = 0;
  for (const char c : table) lines += c == '\n';
  orvane::fuzz::require(sockets->size() <= lines, "more listeners than rows", std::string(table));
  return 0;
}
