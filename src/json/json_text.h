#pragma once
// JSON text in and out. These are the only calls of the JSON library's reader and writer, so
// that their code is made once for the whole program instead of once per caller.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

// What a reader does with a UTF-8 byte-order mark in front of the text.
enum class ByteOrderMark {
  Refused,  // not JSON white space: the text is no JSON
  Skipped,  // the JSON library's own rule
};

// One JSON value with nothing but JSON white space around it; discarded on failure.
nlohmann::json parse_json(std::string_view text, ByteOrderMark mark = ByteOrderMark::Refused);

// The same with the reader's own error text on failure (a byte-order mark is skipped).
Result<nlohmann::json> parse_json_or_error(std::string_view text);

// Compact JSON text of `value`, with invalid UTF-8 in its strings replaced by U+FFFD.
std::string json_text(const nlohmann::json& value);

// `text` as a JSON string literal, quotes included, invalid UTF-8 replaced by U+FFFD.
std::string json_string_literal(std::string_view text);

}  // namespace orvane
