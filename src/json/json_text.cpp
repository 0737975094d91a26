/*
 * Wraps the JSON library's reader and writer so that failures become a discarded value or an error
 * result rather than an exception.
 */
#include "json/json_text.h"

namespace orvane {

nlohmann::json parse_json(std::string_view text, ByteOrderMark mark) {
  // Here a leading byte-order mark is refused, where the library would otherwise skip it.
  if (mark == ByteOrderMark::Refused && text.starts_with("\xEF\xBB\xBF")) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

Result<nlohmann::json> parse_json_or_error(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

std::string json_text(const nlohmann::json& value) {
  // -1 means no indentation; replace keeps invalid UTF-8 from throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_string_literal(std::string_view text) {
  return json_text(nlohmann::json(std::string(text)));
}

}  // namespace orvane
