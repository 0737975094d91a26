#pragma once
// One update check: ask the server's manifest for a newer release and, when this check may,
// download, bind and install it.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/url.h"
#include "update/outcome.h"
#include "update/updater.h"

namespace orvane {

namespace shell {
class AppHandle;
}

inline constexpr std::string_view kManifestPath = "/api/terminal-update/latest.json";
inline constexpr std::chrono::seconds kUpdateRequestTimeout{20};

// What a check takes from the application: the facility settings, where it finds the public
// key, and the updater facility's builder.
struct UpdateSource {
  std::map<std::string, nlohmann::json> facility_settings;
  std::function<Result<UpdaterBuilder>()> updater_builder;
};

UpdateSource update_source(const shell::AppHandle& app);

// True when the release's version is higher than the running one in the semantic version
// order with build metadata as the last tie-break.
bool is_newer_release(const SemVer& running_version, const shell::ReleaseRecord& release);

UpdateOutcome check_and_install_update(const UpdateSource& source, const Url& server,
                                       bool install_allowed);
UpdateOutcome check_and_install_update(const shell::AppHandle& app, const Url& server,
                                       bool install_allowed);

// The continuation of a check that may install `update`: claims update_in_progress,
// downloads, binds, stops the print host and installs.
UpdateOutcome download_and_install_update(const UpdateRecord& update,
                                          std::string_view public_key_text);

}  // namespace orvane
