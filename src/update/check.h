#pragma once
// One update check: ask the server's manifest for a newer release and, when this check may,
// download, bind and install it; and the checker that runs them, one update at a time.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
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
class PrintHost;

inline constexpr std::string_view kManifestPath = "/api/terminal-update/latest.json";
inline constexpr std::chrono::seconds kUpdateRequestTimeout{20};

// What a check takes from the application: the facility settings, where it finds the public
// key, the updater facility's builder, and the print host that an install stops (none when
// the application has none).
struct UpdateSource {
  std::map<std::string, nlohmann::json> facility_settings;
  std::function<Result<UpdaterBuilder>()> updater_builder;
  std::shared_ptr<PrintHost> print_host;
};

UpdateSource update_source(const shell::AppHandle& app);

// True when the release's version is higher than the running one in the semantic version
// order with build metadata as the last tie-break.
bool is_newer_release(const SemVer& running_version, const shell::ReleaseRecord& release);

// Runs the update checks and knows whether an update downloads or installs: while one does,
// no check runs. The program's update tasks share one.
class UpdateChecker {
 public:
  UpdateOutcome check_and_install(const UpdateSource& source, const Url& server,
                                  bool install_allowed);
  UpdateOutcome check_and_install(const shell::AppHandle& app, const Url& server,
                                  bool install_allowed);

  // Nothing while an update is in progress; otherwise one check and its log line.
  void run_check(const UpdateSource& source, const Url& server, bool install_allowed);
  void run_check(const shell::AppHandle& app, const Url& server, bool install_allowed);

  // The continuation of a check that may install `update`: claims the update, downloads,
  // binds, stops `print_host` (when there is one) and installs.
  UpdateOutcome download_and_install(const UpdateRecord& update, std::string_view public_key_text,
                                     PrintHost* print_host);

  // Set while an update downloads or installs. Only claim and release change it, with
  // sequentially consistent exchanges; after a hand-over it stays set, as the program ends.
  bool in_progress() const { return in_progress_.load(); }
  // Marks an update in progress for the caller; false when one is in progress already.
  bool claim() { return !in_progress_.exchange(true); }
  void release() { in_progress_.exchange(false); }

 private:
  std::atomic<bool> in_progress_{false};
};

}  // namespace orvane
