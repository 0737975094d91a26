#pragma once
// IPv4 and IPv6 host addresses in URLs: the lenient parsers browsers use and the canonical
// text forms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

using Ipv6Address = std::array<uint16_t, 8>;

// True when the last label (ignoring one trailing ".") is a number, decimal or "0x" hex; such
// a host must then parse as IPv4.
bool ends_in_number(std::string_view host);

// Up to four dot-separated parts in decimal, octal ("0" prefix) or hex ("0x"); the last part
// fills the remaining bytes.
std::optional<uint32_t> parse_ipv4(std::string_view text);
std::string serialize_ipv4(uint32_t address);

// The text between the brackets, with "::" compression and a trailing dotted IPv4 form.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);
// Lower-case hex with the first longest run of two or more zero pieces as "::", no brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace orvane
