#pragma once
// The arguments of a page command, from the JSON text the bridge posts.

#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane::shell::detail {

// The value of `text`, as nlohmann::json::parse(text, nullptr, false) gives it (a discarded
// value when `text` is no JSON text). The usual shapes (objects, arrays, ASCII or UTF-8
// strings with short escapes, integers, literals, shallow nesting) are read in one pass
// without the library's per-character lexer, which costs tens of microseconds for a
// pairing record; anything else is left to the library.
nlohmann::json parse_command_args(std::string_view text);

}  // namespace orvane::shell::detail
