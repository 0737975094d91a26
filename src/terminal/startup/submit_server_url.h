#pragma once
// `submit_server_url`: the address typed on the setup page, checked, saved and opened.

#include <string_view>

#include "shell/command.h"

namespace orvane {

inline constexpr std::string_view kSubmitServerUrl = "submit_server_url";

// The command's task; it blocks on the health check and the window build, so it runs on a
// task thread, never on the main thread. Submissions run one at a time.
void submit_server_url(shell::Command command);

}  // namespace orvane
