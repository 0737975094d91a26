#pragma once
// What an updater and its update records share. Internal to the updater.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/semver.h"
#include "update/updater.h"
#include "update/updater_settings.h"

namespace orvane::detail {

struct UpdaterConfig {
  UpdaterSettings settings;
  SemVer running_version;
  std::vector<std::string> args;  // the program's own arguments, its path first
  shell::HttpHeaders headers;
  std::string target{shell::kUpdaterTarget};
  shell::VersionComparator comparator;  // none: any higher version is an update
  // Without a time-out of its own a request is bounded by a day.
  std::chrono::milliseconds timeout = std::chrono::hours(24);
  std::function<void()> cleanup;
  std::function<void(int)> exit;
};

}  // namespace orvane::detail
