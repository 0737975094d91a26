/*
 * Makes bridge keys from libsodium randomness: 16 bytes written as 32 lowercase hex digits, wiped
 * after encoding. Keys are compared by a loop whose time depends only on their length.
 */
#include "shell/channel_key.h"

#include <sodium.h>

namespace orvane::shell::detail {

std::string new_channel_key() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char bytes[kChannelKeyLength / 2];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

bool same_key(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  // Two empty strings pass the loop, so the emptiness check keeps them from matching.
  return diff == 0 && !a.empty();
}

}  // namespace orvane::shell::detail
