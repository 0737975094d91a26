#pragma once
// Strict base64 (RFC 4648, standard alphabet, canonical "=" padding).

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

// Decodes `text` exactly as given: no white space is skipped, padding must complete the last
// group of four and stand only at the end, and the unused bits of the last symbol must be zero.
// Error texts: "Invalid symbol {byte}, offset {offset}.", "Invalid last symbol {byte}, offset
// {offset}.", "Invalid input length: {symbols}", "Invalid padding".
Result<std::string> base64_decode(std::string_view text);

}  // namespace orvane
