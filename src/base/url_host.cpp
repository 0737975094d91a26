/*
 * Turns the raw host text of a URL into its serialised host, or fails with a message. Bracketed
 * text goes through the IPv6 parser and is bracketed again. Opaque hosts are only checked for
 * forbidden bytes and percent-encoded. Other hosts are percent-decoded, repaired as UTF-8,
 * converted to ASCII and checked again, and are rewritten in dotted IPv4 form when their last
 * label is numeric.
 */
#include "base/url_host.h"

#include "base/idna.h"
#include "base/percent_encode.h"
#include "base/url_ip.h"
#include "base/utf8_repair.h"

namespace orvane {
namespace {

bool is_forbidden_host_byte(uint8_t b) {
  switch (b) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(uint8_t b) {
  // Domains also reject all C0 controls, '%' and 0x7F, which the opaque host check does not
  // reject.
  return is_forbidden_host_byte(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

bool contains(std::string_view s, bool (*pred)(uint8_t)) {
  for (const char c : s) {
    if (pred(static_cast<uint8_t>(c))) return true;
  }
  return false;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  if (contains(input, is_forbidden_host_byte)) return fail("forbidden code point in host");
  return percent_encode(input, EncodeSet::c0_control);
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return fail("invalid IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (opaque) return parse_opaque_host(input);
  if (input.empty()) return fail("empty host");

  const std::string domain = utf8_repaired(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return fail("domain cannot be converted to ASCII");
  if (contains(*ascii, is_forbidden_domain_byte)) return fail("forbidden code point in host");
  if (ends_in_number(*ascii)) {
    const auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return fail("invalid IPv4 address");
    return serialize_ipv4(*ipv4);
  }
  return std::move(*ascii);
}

}  // namespace orvane
