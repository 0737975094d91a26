#pragma once
// The updater settings compiled into this build: the "updater" entry of the facility settings
// (read by src/update's UpdaterSettings::parse). The public key is the build's
// (config/updater_pubkey.h).

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvane {

// The installer is an Inno installer; these reach it in this order.
inline constexpr std::string_view kInstallerArgs[] = {
    "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/RELAUNCH=1"};

// {"_comment", "dangerous-insecure-transport-protocol", "endpoints", "pubkey", "windows"}.
nlohmann::json built_in_updater_settings();

}  // namespace orvane
