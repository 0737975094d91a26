/*
 * Decides byte by byte whether a value falls in one of the URL encode sets, writes the bytes of
 * that set as upper-case "%XX", and turns every well-formed escape back into its byte. The helper
 * predicates are nested, each adding its characters to the set before it. in_encode_set picks the
 * predicate for the requested set, and both encoding functions go through it.
 */
#include "base/percent_encode.h"

namespace orvane {
namespace {

// Every byte from 0x7F up counts, so each byte of a multi-byte UTF-8 sequence is escaped.
bool in_c0_control(uint8_t b) { return b < 0x20 || b > 0x7E; }

bool in_query(uint8_t b) {
  return in_c0_control(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path(uint8_t b) { return in_query(b) || b == '?' || b == '`' || b == '{' || b == '}'; }

bool in_userinfo(uint8_t b) {
  return in_path(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
         (b >= '[' && b <= '^') || b == '|';
}

bool in_component(uint8_t b) {
  // The range '$' to '&' covers $ % &, so from this set on a literal "%" is escaped too.
  return in_userinfo(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(uint8_t b, EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
      return in_c0_control(b);
    case EncodeSet::fragment:
      return in_c0_control(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::query:
      return in_query(b);
    case EncodeSet::special_query:
      return in_query(b) || b == '\'';
    case EncodeSet::path:
      return in_path(b);
    case EncodeSet::userinfo:
      return in_userinfo(b);
    case EncodeSet::component:
      return in_component(b);
    case EncodeSet::form_urlencoded:
      return in_component(b) || b == '!' || (b >= '\'' && b <= ')') || b == '~';
  }
  // Reached only for a value outside the enumerators, which is then treated as a set holding every
  // byte.
  return true;
}

void percent_encode_append(std::string& out, std::string_view text, EncodeSet set,
                           bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    if (space_as_plus && b == ' ') {
      out += '+';
    } else if (in_encode_set(b, set)) {
      out += '%';
      // High nibble, then low nibble: byte 0xE9 becomes "%E9".
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += ch;
    }
  }
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  percent_encode_append(out, text, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the "%"; "%4" or "%zz" are copied unchanged. Example: "a%2Fb"
    // becomes "a/b".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace orvane
