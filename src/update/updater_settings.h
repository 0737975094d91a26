#pragma once
// The updater's settings as read from the "updater" object of the facility settings (the
// values this build compiles in are config/built_in_updater_settings.h).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/url.h"

namespace orvane {

// How the installer's own user interface is set. None of the modes adds a switch for the
// installers this platform runs: only the configured installer arguments reach them.
enum class InstallMode { BasicUi, Passive, Quiet };

struct UpdaterSettings {
  std::string pubkey;  // base64 text of a minisign public-key file, as stored
  bool dangerous_insecure_transport_protocol = false;
  std::vector<Url> endpoints;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;

  // Reads {"pubkey" (required), "dangerous-insecure-transport-protocol", "endpoints",
  // "windows": {"install-mode", "installer-args"}}; keys it does not know are ignored.
  static Result<UpdaterSettings> parse(const nlohmann::json& settings);
};

// Refuses an endpoint whose scheme is not exactly "https" unless insecure transport is on.
Status check_endpoint_schemes(const std::vector<Url>& endpoints, bool insecure_transport);

}  // namespace orvane
