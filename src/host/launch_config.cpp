/*
 * Builds the print host's launch record from the pairing record, the server URL, the shell version
 * and the parent process id.
 */
#include "host/launch_config.h"

#include "json/json_text.h"

namespace orvane {

Result<std::string> host_launch_config(const Url& server_url, std::string_view registration_json,
                                       std::string_view shell_version, uint32_t parent_pid) {
  auto registration = parse_json(registration_json);
  // A parse failure, a text that starts with a byte-order mark and any JSON value other than an
  // object all fail here.
  if (!registration.is_object()) return fail("registration is not a JSON object; no print host");

  // Trailing slashes are dropped, so the host gets the address with no "/" at its end.
  std::string url = server_url.href();
  while (!url.empty() && url.back() == '/') url.pop_back();

  nlohmann::json config;
  config["parentPid"] = parent_pid;
  config["registration"] = std::move(registration);
  config["serverUrl"] = std::move(url);
  config["shellVersion"] = std::string(shell_version);
  return json_text(config);
}

}  // namespace orvane
