#pragma once
// The host of a URL: domain, IPv4, IPv6 or opaque, returned in its serialised form.

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

// `input` is the raw host text of the URL (percent-encoded as written). Hosts of schemes that
// are not special (`opaque`) are only checked and percent-encoded; others are decoded,
// converted to ASCII and read as an IPv4 address when they end in a number.
Result<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace orvane
