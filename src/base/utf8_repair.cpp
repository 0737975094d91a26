#include "base/utf8_repair.h"

#include <cstdint>

namespace orvane {

std::string utf8_repaired(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    std::size_t needed = 0;
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    if (b0 < 0x80) {
      out += bytes[i++];
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      if (b0 == 0xE0) lower = 0xA0;
      if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      if (b0 == 0xF0) lower = 0x90;
      if (b0 == 0xF4) upper = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t seen = 0;
    while (seen < needed && i + 1 + seen < bytes.size()) {
      const auto b = static_cast<uint8_t>(bytes[i + 1 + seen]);
      if (b < lower || b > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
    }
    if (seen == needed) {
      out.append(bytes.substr(i, needed + 1));
    } else {
      // The byte that broke the sequence starts afresh.
      out += kReplacement;
    }
    i += 1 + seen;
  }
  return out;
}

}  // namespace orvane
