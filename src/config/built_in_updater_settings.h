#pragma once
// The settings of the shell's updater facility, the "updater" entry of the facility
// settings. The public key is the build's (config/updater_pubkey.h).

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvane {

inline constexpr std::string_view kUpdaterFacility = "updater";

// The installer is an Inno installer; these reach it in this order.
inline constexpr std::string_view kInstallerArgs[] = {
    "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/RELAUNCH=1"};

// {"_comment", "dangerous-insecure-transport-protocol", "endpoints", "pubkey", "windows"}.
nlohmann::json updater_settings();

}  // namespace orvane
