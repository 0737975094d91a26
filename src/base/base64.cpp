#include "base/base64.h"

#include <cstdint>

namespace orvane {
namespace {

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::unexpected<Error> invalid_symbol(unsigned char c, std::size_t offset) {
  return fail("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  // The symbols run up to the first "=", which may only stand third or fourth in a group and
  // is followed by nothing but the padding that completes that group.
  const std::size_t symbols = std::min(text.find('='), text.size());
  for (std::size_t i = 0; i < symbols; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (symbol_value(c) < 0) return invalid_symbol(c, i);
  }
  const std::size_t needed_padding = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
  for (std::size_t i = symbols; i < text.size(); ++i) {
    const bool allowed_pad = text[i] == '=' && i < symbols + needed_padding && symbols % 4 >= 2;
    if (allowed_pad) continue;
    // The leftmost byte that cannot stand where it is: a later "=" or other byte makes the
    // padding that precedes it stand "before the end".
    if (i > symbols && text[i] != '=') return invalid_symbol('=', symbols);
    return invalid_symbol(static_cast<unsigned char>(text[i]), i);
  }
  if (symbols % 4 == 1) return fail("Invalid input length: " + std::to_string(symbols));
  if (text.size() - symbols != needed_padding) return fail("Invalid padding");

  if (symbols % 4 != 0) {
    const std::size_t last = symbols - 1;
    const int unused_bits_mask = symbols % 4 == 2 ? 0x0F : 0x03;
    if (symbol_value(static_cast<unsigned char>(text[last])) & unused_bits_mask) {
      return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                  ", offset " + std::to_string(last) + ".");
    }
  }

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | static_cast<uint32_t>(symbol_value(static_cast<unsigned char>(text[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace orvane
