/*
 * Builds the updater's JSON settings from constants: the comment text, insecure transport allowed,
 * an empty endpoint list, the build's public key, and Windows install options carrying the
 * installer arguments.
 */
#include "config/built_in_updater_settings.h"

#include <string>

#include "config/updater_pubkey.h"

namespace orvane {
namespace {

constexpr std::string_view kComment =
    "Settings of the terminal self-update (src/update). The public key is the "
    "minisign key of whoever signs this build's installers, set at build time with "
    "ORVANE_UPDATER_PUBKEY; the private key signs the installer in the release step. "
    "No endpoint is compiled in: the terminal's own server supplies the manifest at run "
    "time over plain HTTP on the local network, so trust rests on the signature, not on "
    "the transport. Install mode basicUi adds no switches of its own; only installer-args "
    "reach the Inno installer.";

}  // namespace

nlohmann::json built_in_updater_settings() {
  // Copied one by one into a JSON array in kInstallerArgs order, the order the installer receives
  // them.
  nlohmann::json args = nlohmann::json::array();
  for (std::string_view arg : kInstallerArgs) args.push_back(arg);
  return {
      {"_comment", kComment},
      {"dangerous-insecure-transport-protocol", true},
      {"endpoints", nlohmann::json::array()},
      {"pubkey", std::string(updater_pubkey())},
      {"windows", {{"install-mode", "basicUi"}, {"installer-args", std::move(args)}}},
  };
}

}  // namespace orvane
