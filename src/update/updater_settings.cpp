/*
 * Reads the updater facility's JSON settings, refusing the first malformed field with a message
 * prefixed "invalid updater settings". Only pubkey is required; the insecure-transport flag, the
 * endpoints and the windows installer options keep their defaults when absent.
 * check_endpoint_schemes holds the scheme rule that both set_endpoints and build apply.
 */
#include "update/updater_settings.h"

#include "base/http_url_text.h"

namespace orvane {
namespace {

using json = nlohmann::json;

std::unexpected<Error> invalid(std::string_view what) {
  return fail("invalid updater settings: " + std::string(what));
}

// Matching is exact and case-sensitive, so "Quiet" is refused.
Result<InstallMode> read_install_mode(const json& value) {
  if (!value.is_string()) return invalid("`windows.install-mode` is not a string");
  const auto& text = value.get_ref<const std::string&>();
  if (text == "basicUi") return InstallMode::BasicUi;
  if (text == "passive") return InstallMode::Passive;
  if (text == "quiet") return InstallMode::Quiet;
  return invalid("unknown `windows.install-mode` \"" + text + "\"");
}

Status read_installer(const json& windows, UpdaterSettings& out) {
  if (!windows.is_object()) return invalid("`windows` is not an object");
  if (const auto mode = windows.find("install-mode"); mode != windows.end()) {
    auto read = read_install_mode(*mode);
    if (!read) return std::unexpected(read.error());
    out.install_mode = *read;
  }
  // Each element must be a string; one non-string refuses the whole settings.
  if (const auto args = windows.find("installer-args"); args != windows.end()) {
    if (!args->is_array()) return invalid("`windows.installer-args` is not an array");
    for (const auto& arg : *args) {
      if (!arg.is_string()) return invalid("`windows.installer-args` holds a non-string");
      out.installer_args.push_back(arg.get<std::string>());
    }
  }
  return {};
}

}  // namespace

Result<UpdaterSettings> UpdaterSettings::parse(const json& settings) {
  if (!settings.is_object()) return invalid("not a JSON object");
  UpdaterSettings out;

  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end()) return invalid("missing field `pubkey`");
  // A key given as null is refused too, as not a string.
  if (!pubkey->is_string()) return invalid("`pubkey` is not a string");
  out.pubkey = pubkey->get<std::string>();

  if (const auto flag = settings.find("dangerous-insecure-transport-protocol");
      flag != settings.end()) {
    // A string such as "true" is refused, not converted.
    if (!flag->is_boolean()) {
      return invalid("`dangerous-insecure-transport-protocol` is not a boolean");
    }
    out.dangerous_insecure_transport_protocol = flag->get<bool>();
  }

  // Endpoints may be absent here; build() then refuses the updater unless set_endpoints supplied
  // some.
  if (const auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
    if (!endpoints->is_array()) return invalid("`endpoints` is not an array");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return invalid("`endpoints` holds a non-string");
      auto url = Url::parse(endpoint.get_ref<const std::string&>());
      // The message carries the URL parser's reason, not the endpoint text.
      if (!url) return invalid("an endpoint is not a URL: " + url.error().message);
      out.endpoints.push_back(std::move(*url));
    }
  }

  if (const auto windows = settings.find("windows"); windows != settings.end()) {
    if (auto st = read_installer(*windows, out); !st) return std::unexpected(st.error());
  }
  return out;
}

Status check_endpoint_schemes(const std::vector<Url>& endpoints, bool insecure_transport) {
  // With insecure transport allowed, no scheme is examined at all.
  if (insecure_transport) return {};
  for (const auto& endpoint : endpoints) {
    // The URL in the refusal is written without its credentials.
    if (endpoint.scheme() != "https") {
      return fail("updater endpoint " + url_text_without_credentials(endpoint) +
                  " is refused: only https is allowed unless "
                  "dangerous-insecure-transport-protocol is set");
    }
  }
  return {};
}

}  // namespace orvane
