#pragma once
// The updater facility as registered with the application: where each check gets its
// updater builder from.

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/facility.h"
#include "shell/updater.h"

namespace orvane::shell {

class AppHandle;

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

  // A builder filled from the "updater" facility settings, the package version as the
  // running version, the program's arguments, the registration's options, the shell's
  // clean-up before the installer takes over and the shell's end of the process.
  Result<UpdaterBuilder> builder(const AppHandle& app) const;

 private:
  UpdaterOptions options_;
};

// The builder of the application's registered updater facility.
Result<UpdaterBuilder> updater_builder(const AppHandle& app);

}  // namespace orvane::shell
