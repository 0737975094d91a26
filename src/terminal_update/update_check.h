#pragma once
// One update check: ask the server's manifest for a newer release and, when this check may,
// download, bind and install it.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/url.h"
#include "shell/updater.h"
#include "terminal_update/update_outcome.h"

namespace orvane {

namespace shell {
class AppHandle;
}
class PrintHost;

inline constexpr std::string_view kManifestPath = "/api/terminal-update/latest.json";
inline constexpr std::chrono::seconds kUpdateRequestTimeout{20};

// What a check takes from the application: the facility settings, where it finds the public
// key, the updater facility's builder, and the print host that an install stops (none when
// the application has none).
struct UpdateSource {
  std::map<std::string, nlohmann::json> facility_settings;
  std::function<Result<shell::UpdaterBuilder>()> updater_builder;
  std::shared_ptr<PrintHost> print_host;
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
// downloads, binds, stops `print_host` (when there is one) and installs.
UpdateOutcome download_and_install_update(const shell::UpdateRecord& update,
                                          std::string_view public_key_text,
                                          PrintHost* print_host);

}  // namespace orvane
