#pragma once
// The updater facility as registered with the application: the "updater" settings' name and
// the options every updater of the application starts from. The updater itself is src/update.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/semver.h"
#include "shell/facility.h"

namespace orvane::shell {

// The key of this build target in a release document's "platforms".
inline constexpr std::string_view kUpdaterTarget = "linux-x86_64";

// The release a manifest offers, as handed to the version comparator.
struct ReleaseRecord {
  SemVer version;  // leading "v" characters of the document's text skipped
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// Whether `release` is an update for the running version.
using VersionComparator =
    std::function<bool(const SemVer& running_version, const ReleaseRecord& release)>;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What the facility is registered with; every builder starts from these.
struct UpdaterOptions {
  HttpHeaders headers;
  std::string target{kUpdaterTarget};
  VersionComparator comparator;  // none: any higher version is an update
};

class UpdaterFacility : public Facility {
 public:
  static constexpr std::string_view kName = "updater";

  explicit UpdaterFacility(UpdaterOptions options = {}) : options_(std::move(options)) {}
  std::string_view name() const override { return kName; }

  const UpdaterOptions& options() const { return options_; }

 private:
  UpdaterOptions options_;
};

}  // namespace orvane::shell
