#pragma once
// Domain names to their ASCII form (IDNA, UTS #46 non-transitional, lenient).

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// `domain` must be valid UTF-8. Returns the lower-case ASCII form, or none when a label
// cannot be converted (disallowed code points, bad punycode, bidi or joiner violations).
// Labels are not checked for hyphens or DNS lengths, as browsers do not check them either.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvane
