/*
 * Reduces a parsed registration record to its three known members and requires a token that is not
 * blank.
 */
#include "registration/canonical_registration.h"

#include "base/text.h"
#include "json/json_text.h"

namespace orvane {
namespace {

// A missing or non-string member reads as an empty string, so name and serverUrl are always
// present in the output.
std::string string_member(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<std::string> canonical_registration(const nlohmann::json& record) {
  if (!record.is_object()) return fail("registration has no token");
  const auto token = record.find("token");
  // A token made only of white space counts as missing, the same as a non-string token.
  if (token == record.end() || !token->is_string() ||
      trim_white_space(token->get_ref<const std::string&>()).empty()) {
    return fail("registration has no token");
  }
  nlohmann::json canonical;
  canonical["name"] = string_member(record, "name");
  canonical["serverUrl"] = string_member(record, "serverUrl");
  // The token is copied untrimmed; every member other than these three is dropped.
  canonical["token"] = *token;
  return json_text(canonical);
}

}  // namespace orvane
