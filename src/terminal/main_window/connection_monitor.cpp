/*
 * The monitor loop sleeps for one interval and then checks the server's health. Failures go
 * through count_failed_check, and a true answer posts the warning to the main thread. After a
 * healthy check the loop reads the version, and count_healthy_check reports any change, which
 * starts an update check. MonitorState belongs to the loop alone.
 */
#include "terminal/main_window/connection_monitor.h"

#include <thread>

#include "base/http_url_text.h"
#include "common/debug_log.h"
#include "health/health_check.h"
#include "health/version_request.h"
#include "shell/dialogs.h"
#include "terminal/terminal_state.h"
#include "update/schedule.h"

namespace orvane {
namespace {

constexpr uint32_t kFailuresBeforeWarning = 3;

}  // namespace

bool count_failed_check(MonitorState& state) {
  ++state.failed_checks;
  // Failures one and two answer false; the third answers true, clears the counter and marks the
  // dialog shown, so further failures answer false until a healthy check clears that mark.
  if (state.failed_checks < kFailuresBeforeWarning || state.dialog_shown) return false;
  state.failed_checks = 0;
  state.dialog_shown = true;
  return true;
}

std::optional<std::string> count_healthy_check(MonitorState& state,
                                               const std::optional<std::string>& version) {
  std::optional<std::string> before;
  if (version) {
    // The first version read is only stored, and a failed read keeps the last known one, so the
    // sequence "1.0", none, "1.1" answers "1.0".
    if (state.last_version && *state.last_version != *version) before = state.last_version;
    state.last_version = version;
  }
  state.failed_checks = 0;
  state.dialog_shown = false;
  return before;
}

std::optional<std::string> read_server_version(const Url& server_url) {
  const auto response = fetch_version_answer(server_url, kProbeTimeout);
  if (!response) return std::nullopt;
  return server_version_text(response->body);
}

void monitor_connection(shell::AppHandle app, Url server_url) {
  MonitorState state;
  for (;;) {
    std::this_thread::sleep_for(terminal_timings(app).monitor_interval);
    if (!check_health(server_url)) {
      if (count_failed_check(state)) {
        (void)app.run_on_main_thread([app, server_url] { show_connection_lost_dialog(app, server_url); });
      }
      continue;
    }
    const auto version = read_server_version(server_url);
    if (const auto before = count_healthy_check(state, version)) {
      // `*version` is set whenever `before` is, because a change is reported only when a version
      // was read.
      debug_log("server version " + *before + " -> " + *version + "; checking for a terminal update");
      (void)app.spawn([app, server_url, checker = update_checker(app)] {
        update_check_now(app, server_url, checker);
      });
    }
  }
}

void show_connection_lost_dialog(const shell::AppHandle& app, const Url& server_url) {
  const auto dialogs = app.facility<shell::DialogFacility>();
  // A password in the address stays off the screen.
  const std::string text = "Lost connection to Orvane server.\n\nServer: " +
                           url_text_without_credentials(server_url) +
                           "\n\nThis terminal cannot accept new orders or save changes until the "
                           "connection is restored.";
  const auto answer = dialogs ? dialogs->warning("Connection lost", text, "Retry now", "Exit")
                              : shell::MessageAnswer::Other;
  // With no dialog facility the answer is Other, so the program exits.
  if (answer != shell::MessageAnswer::FirstButton) app.exit(0);
}

}  // namespace orvane
