/*
 * Parses a server's version JSON leniently into a VersionAnswer. read_version_answer is the shared
 * parse. The two checks on top of it either decide whether the body comes from a desktop server
 * with a semantic version, or just yield the version text.
 */
#include "health/version_answer.h"

#include "base/semver.h"
#include "base/text.h"
#include "json/json_text.h"

namespace orvane {

std::string_view cut_version_text(std::string_view version) {
  // Drops build metadata from the first '+' on, then trims; e.g. " 1.2.3+abc" gives "1.2.3".
  return trim_white_space(version.substr(0, version.find('+')));
}

std::optional<VersionAnswer> read_version_answer(std::string_view body) {
  const auto value = parse_json(body);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;

  VersionAnswer answer;
  const auto success = value.find("success");
  // A missing or non-boolean success counts as false instead of failing the parse.
  answer.success = success != value.end() && success->is_boolean() && success->get<bool>();
  const auto data = value.find("data");
  // Without an object under "data" the answer still returns, with mode and version left empty.
  if (data == value.end() || !data->is_object()) return answer;
  if (const auto mode = data->find("mode"); mode != data->end() && mode->is_string()) {
    answer.mode = mode->get<std::string>();
  }
  if (const auto version = data->find("version"); version != data->end() && version->is_string()) {
    answer.version = std::string(cut_version_text(version->get_ref<const std::string&>()));
  }
  return answer;
}

bool is_desktop_version_answer(std::string_view body) {
  const auto answer = read_version_answer(body);
  return answer && answer->success && answer->mode == "desktop" && answer->version &&
         SemVer::parse(*answer->version).has_value();
}

std::optional<std::string> server_version_text(std::string_view body) {
  const auto answer = read_version_answer(body);
  // An empty version, e.g. from "+abc", counts as none here, while is_desktop_version_answer
  // leaves it to the semantic version parse.
  if (!answer || !answer->version || answer->version->empty()) return std::nullopt;
  return answer->version;
}

}  // namespace orvane
