/*
 * Walks the bytes once, copying each well-formed sequence whole and writing U+FFFD for each byte
 * that starts no sequence and for each sequence cut short, using utf8_lead's ranges to check the
 * continuation bytes.
 */
#include "base/utf8_repair.h"

#include <cstdint>

namespace orvane {

std::string utf8_repaired(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = utf8_lead(static_cast<uint8_t>(bytes[i]));
    if (!lead) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (lead->continuations == 0) {
      out += bytes[i++];
      continue;
    }
    const std::size_t needed = lead->continuations;
    uint8_t lower = lead->lower;
    uint8_t upper = lead->upper;
    std::size_t seen = 0;
    // Only the first continuation is held to the lead's own range; after it the range widens to
    // 0x80..0xBF. E.g. E0 80: 80 is below 0xA0, so seen stays 0, one U+FFFD is written, and 80 is
    // then read on its own.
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
    // Skips the lead and the continuations that matched, so E2 82 41 gives one U+FFFD, then "A".
    i += 1 + seen;
  }
  return out;
}

}  // namespace orvane
