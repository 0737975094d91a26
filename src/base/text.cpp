/*
 * Checks and trims UTF-8 text by decoding one sequence at a time through utf8_char_at. Trimming
 * walks forward from the start and backward from the end. Each walk stops at the first byte that
 * is not part of a valid sequence, or that decodes to a character without white space.
 */
#include "base/text.h"

#include <optional>

#include "base/utf8.h"

namespace orvane {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto c = utf8_char_at(s, i);
  if (!c) return std::nullopt;
  len = c->length;
  return c->code_point;
}

// Start of the sequence that ends at `end` (exclusive), if a valid one does.
std::optional<std::size_t> sequence_before(std::string_view s, std::size_t end) {
  // Tries the shortest candidate first: the sequence ending at end starts 1 to 4 bytes back, and
  // it counts only if it decodes with exactly that length.
  for (std::size_t n = 1; n <= 4 && n <= end; ++n) {
    std::size_t len = 0;
    if (decode_at(s, end - n, len) && len == n) return end - n;
  }
  return std::nullopt;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = 0;
    if (!decode_at(bytes, i, len)) return false;
    i += len;
  }
  return true;
}

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t len = 0;
    const auto c = decode_at(utf8, begin, len);
    if (!c || !is_white_space(*c)) break;
    begin += len;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    const auto start = sequence_before(utf8, end);
    // Stops rather than step into bytes the forward pass already removed.
    if (!start || *start < begin) break;
    std::size_t len = 0;
    const auto c = decode_at(utf8, *start, len);
    if (!c || !is_white_space(*c)) break;
    end = *start;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace orvane
