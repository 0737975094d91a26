#pragma once
// Punycode (RFC 3492): the encoding of a Unicode label in an "xn--" label, without that prefix.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// None when a value overflows.
std::optional<std::string> punycode_encode(std::u32string_view label);
// None for a character outside the alphabet, a truncated number, an overflow or a result that
// is no Unicode scalar value.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace orvane
