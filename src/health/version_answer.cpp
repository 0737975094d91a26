#include "health/version_answer.h"

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "base/text.h"

namespace orvane {

std::string_view cut_version_text(std::string_view version) {
  return trim_white_space(version.substr(0, version.find('+')));
}

bool is_desktop_version_answer(std::string_view body) {
  // The JSON reader would skip a byte-order mark, which is no JSON white space.
  if (body.starts_with("\xEF\xBB\xBF")) return false;
  const auto answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded() || !answer.is_object()) return false;

  const auto success = answer.find("success");
  if (success == answer.end() || !success->is_boolean() || !success->get<bool>()) return false;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return false;
  const auto mode = data->find("mode");
  if (mode == data->end() || !mode->is_string() ||
      mode->get_ref<const std::string&>() != "desktop") {
    return false;
  }
  const auto version = data->find("version");
  if (version == data->end() || !version->is_string()) return false;
  return SemVer::parse(cut_version_text(version->get_ref<const std::string&>())).has_value();
}

}  // namespace orvane
