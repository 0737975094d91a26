// The /api/version answers: any body is judged without a crash, and an accepted one holds
// what discovery needs (its cut version text is a semantic version).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "base/semver.h"
#include "fuzz_check.h"
#include "health/version_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const auto body = orvane::fuzz::as_text(data, size);
  const auto cut = orvane::cut_version_text(body);
  require(cut.size() <= body.size() && cut.find('+') == std::string_view::npos,
          "the cut text keeps no '+'", std::string(cut));
  if (!orvane::is_desktop_version_answer(body)) return 0;
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  require(doc.is_object(), "an accepted answer is one JSON object", body);
  const auto& version = doc["data"]["version"];
  require(version.is_string() && doc["data"]["mode"] == "desktop" && doc["success"] == true,
          "an accepted answer lacks what it needs", body);
  require(orvane::SemVer::parse(orvane::cut_version_text(version.get_ref<const std::string&>()))
              .has_value(),
          "an accepted answer's version is no semantic version", body);
  return 0;
}
