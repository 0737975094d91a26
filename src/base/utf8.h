#pragma once
// The one UTF-8 decoder: what a lead byte asks for, and one well-formed sequence read whole.

#include <cstddef>
#include <cstdint>
#include <optional>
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

struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes
};

// The well-formed sequence that starts at `s[i]`; none for anything ill-formed or cut short.
std::optional<Utf8Char> utf8_char_at(std::string_view s, std::size_t i);

}  // namespace orvane
