#pragma once
// Text helpers for UTF-8 input that comes from files, pages and servers.

#include <string_view>

namespace orvane {

// Removes the characters with the Unicode White_Space property from both ends.
// Input that is not valid UTF-8 is trimmed of its ASCII white space only at the ends where
// the bytes are not part of a valid sequence.
std::string_view trim_white_space(std::string_view utf8);

bool is_valid_utf8(std::string_view bytes);

}  // namespace orvane
