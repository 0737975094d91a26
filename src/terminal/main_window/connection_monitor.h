#pragma once
// The connection monitor: watches the server of the main window from a thread of its own,
// warns once per outage and starts an update check when the server's version changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "health/version_answer.h"
#include "shell/app.h"

namespace orvane {

struct MonitorState {
  uint32_t failed_checks = 0;  // since the last healthy check or the last warning
  bool dialog_shown = false;   // cleared by the next healthy check
  std::optional<std::string> last_version;
};

// Counts a failed health check; answers true when the warning is to be shown now (the third
// failure in a row, once per outage).
bool count_failed_check(MonitorState& state);

// Takes a healthy check and the version then read (none when reading failed). Answers the
// version seen before when the server's version changed.
std::optional<std::string> count_healthy_check(MonitorState& state,
                                               const std::optional<std::string>& version);

// Asks the server for "/api/version", whatever the status of the answer, and reads its version
// text (server_version_text).
std::optional<std::string> read_server_version(const Url& server_url);

// The thread body; it never returns.
[[noreturn]] void monitor_connection(shell::AppHandle app, Url server_url);

// On the main thread: the blocking warning "Connection lost"; any answer but "Retry now"
// ends the program.
void show_connection_lost_dialog(const shell::AppHandle& app, const Url& server_url);

}  // namespace orvane
