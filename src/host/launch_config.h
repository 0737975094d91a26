#pragma once
// The launch record that the print host reads from its standard input.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace orvane {

// The compact HostLaunchConfig text (keys sorted, no line feed at its end). Fails with
// "registration is not a JSON object; no print host" unless `registration_json` is exactly one
// JSON object with nothing but JSON white space around it.
Result<std::string> host_launch_config(const Url& server_url, std::string_view registration_json,
                                       std::string_view shell_version, uint32_t parent_pid);

}  // namespace orvane
