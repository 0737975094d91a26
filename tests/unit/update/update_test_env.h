#pragma once
// Helpers of the self-update tests: updater settings around a test key, release documents,
// signed installers and an update source without an application.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/signing.h"
#include "update/check.h"

namespace orvane::test {

// The compiled-in shape of the "updater" settings with `pubkey`.
nlohmann::json updater_settings_with(const std::string& pubkey, bool insecure_transport = true);

// A trusted comment that names the installer of `version`.
std::string signed_file_comment(const std::string& version);

// A release document with the entry of this platform.
std::string release_json(const std::string& version, const std::string& url,
                         const std::string& signature);

// An update source as the application would give it, over `settings`.
struct TestUpdateSource {
  nlohmann::json settings;
  std::string running_version = "0.8.2";
  std::vector<std::string> args = {"/opt/orvane/orvane-terminal"};
  std::function<void()> cleanup = [] {};
  std::function<void(int)> exit = [](int) {};
  shell::HttpHeaders headers;

  UpdateSource source() const;
};

}  // namespace orvane::test
