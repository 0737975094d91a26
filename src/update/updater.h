#pragma once
// The updater: asks a manifest endpoint whether a newer release is offered, downloads its
// installer with the signature checked, and hands the installer to the system.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/semver.h"
#include "base/url.h"
#include "shell/updater_facility.h"

namespace orvane {

namespace shell {
class AppHandle;
}

namespace detail {
struct UpdaterConfig;
}

// A newer release that a check found, with what its download and install need.
class UpdateRecord {
 public:
  UpdateRecord() = default;

  std::string current_version;  // the running version as semantic version text
  std::string version;          // the release's version as semantic version text
  Url download_url;
  std::string signature;  // base64 text of the minisign signature file, as the manifest gives it
  shell::ReleaseRecord release;

  // GETs the installer (Accept "application/octet-stream" unless a header sets Accept),
  // within the updater's time-out for the whole transfer; a status outside 200..299 is an
  // error. The bytes are returned only once their minisign signature verifies with the
  // configured key; legacy signatures are accepted.
  Result<std::string> download() const;

  // Writes the installer (mode 0700, in a fresh private folder), starts it detached with the
  // arguments "/UPDATE", "/ARGS", the program's own arguments but the first, then the
  // configured installer arguments, runs the clean-up and ends the program with exit code 0.
  // Returns only with an error from before the hand-over (nothing has been cleaned up then),
  // or with success when the program's end was replaced for a test.
  Status install(std::string_view installer) const;

 private:
  std::shared_ptr<const detail::UpdaterConfig> config_;
  friend class Updater;
};

class Updater {
 public:
  // GETs the manifest from each endpoint in turn until one answers: 204 means no update,
  // another status outside 200..299 goes on to the next endpoint. A 2xx body is read as a
  // release document; the comparator decides whether its release is an update.
  Result<std::optional<UpdateRecord>> check() const;

 private:
  explicit Updater(std::shared_ptr<const detail::UpdaterConfig> config)
      : config_(std::move(config)) {}
  std::shared_ptr<const detail::UpdaterConfig> config_;
  friend class UpdaterBuilder;
};

class UpdaterBuilder {
 public:
  // From the facility's settings object, the running version and the program's arguments
  // (its path first). Faults of the settings are reported by build().
  UpdaterBuilder(const nlohmann::json& settings, SemVer running_version,
                 std::vector<std::string> args);
  ~UpdaterBuilder();
  UpdaterBuilder(const UpdaterBuilder&);
  UpdaterBuilder& operator=(const UpdaterBuilder&);

  void set_headers(shell::HttpHeaders headers);
  void set_target(std::string target);
  // Refused when an endpoint's scheme is not exactly "https" and insecure transport is off,
  // and when the settings could not be read.
  Status set_endpoints(std::vector<Url> endpoints);
  void set_version_comparator(shell::VersionComparator comparator);
  // Bounds each request: the manifest request, and the whole download.
  void set_timeout(std::chrono::milliseconds timeout);
  // Runs after the installer has started, before the program ends.
  void set_cleanup(std::function<void()> cleanup);
  // Ends the program after the hand-over; tests replace it with one that returns.
  void set_exit(std::function<void(int code)> exit);

  Result<Updater> build() const;

 private:
  std::unique_ptr<detail::UpdaterConfig> config_;
  std::optional<Error> settings_error_;
};

// A builder filled from the application's "updater" facility settings, the package version as
// the running version, the program's arguments, the registered facility's options, the
// shell's clean-up before the installer takes over and the shell's end of the process.
Result<UpdaterBuilder> updater_builder(const shell::AppHandle& app);

}  // namespace orvane
