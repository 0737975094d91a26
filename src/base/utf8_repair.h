#pragma once
// Turns arbitrary bytes into valid UTF-8 the way a browser decodes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What a lead byte of UTF-8 asks of the bytes after it: how many continuation bytes, and
// the range the first of them must lie in (no overlong form, no surrogate, at most
// U+10FFFF); every later one lies in 0x80..0xBF. `continuations` 0 for an ASCII byte, none
// for a byte that starts no sequence.
struct Utf8Lead {
  std::size_t continuations = 0;
  uint8_t lower = 0x80;
  uint8_t upper = 0xBF;
};
inline std::optional<Utf8Lead> utf8_lead(uint8_t b0) {
  if (b0 < 0x80) return Utf8Lead{};
  if (b0 >= 0xC2 && b0 <= 0xDF) return Utf8Lead{1};
  if (b0 >= 0xE0 && b0 <= 0xEF)
    return Utf8Lead{2, uint8_t(b0 == 0xE0 ? 0xA0 : 0x80), uint8_t(b0 == 0xED ? 0x9F : 0xBF)};
  if (b0 >= 0xF0 && b0 <= 0xF4)
    return Utf8Lead{3, uint8_t(b0 == 0xF0 ? 0x90 : 0x80), uint8_t(b0 == 0xF4 ? 0x8F : 0xBF)};
  return std::nullopt;
}

// Copies valid UTF-8 sequences unchanged and replaces each maximal ill-formed part with
// U+FFFD, as the WHATWG UTF-8 decoder does.
std::string utf8_repaired(std::string_view bytes);

}  // namespace orvane
