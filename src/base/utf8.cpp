/*
 * Decodes one UTF-8 character at a byte offset, returning nothing past the end, on a bad lead
 * byte, on a short tail, or when a continuation byte falls outside its allowed range.
 */
#include "base/utf8.h"

namespace orvane {

std::optional<Utf8Char> utf8_char_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  const auto b0 = static_cast<uint8_t>(s[i]);
  const auto lead = utf8_lead(b0);
  if (!lead) return std::nullopt;
  const std::size_t n = lead->continuations;
  if (n == 0) return Utf8Char{b0, 1};
  if (s.size() - i <= n) return std::nullopt;
  // With one continuation byte, C3 A9 gives 0x03 and then 0xE9.
  char32_t c = b0 & (0x7F >> (n + 1));
  uint8_t lower = lead->lower;
  uint8_t upper = lead->upper;
  for (std::size_t k = 1; k <= n; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if (b < lower || b > upper) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return Utf8Char{c, n + 1};
}

}  // namespace orvane
