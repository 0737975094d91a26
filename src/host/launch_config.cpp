#include "host/launch_config.h"

#include <nlohmann/json.hpp>

namespace orvane {

Result<std::string> host_launch_config(const Url& server_url, std::string_view registration_json,
                                       std::string_view shell_version, uint32_t parent_pid) {
  // The JSON reader would skip a byte-order mark, which is not JSON white space.
  auto registration = registration_json.starts_with("\xEF\xBB\xBF")
                          ? nlohmann::json(nlohmann::json::value_t::discarded)
                          : nlohmann::json::parse(registration_json, nullptr, false);
  if (!registration.is_object()) return fail("registration is not a JSON object; no print host");

  std::string url = server_url.href();
  while (!url.empty() && url.back() == '/') url.pop_back();

  nlohmann::json config;
  config["parentPid"] = parent_pid;
  config["registration"] = std::move(registration);
  config["serverUrl"] = std::move(url);
  config["shellVersion"] = std::string(shell_version);
  return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvane
