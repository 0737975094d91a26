#include "host/print_host.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/utf8_repair.h"
#include "host/host_log_line.h"
#include "host/launch_config.h"
#include "host/print_host_state.h"
#include "host/print_host_testing.h"
#include "host/supervisor.h"
#include "platform/executable.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHostFileName = "orvane-host";

std::optional<fs::path> shell_folder() {
  std::function<std::optional<fs::path>()> override_path;
  {
    PrintHostState& state = print_host_state();
    std::lock_guard lock(state.mutex);
    override_path = state.executable_path;
  }
  // The log line has no room for the system's reason.
  std::optional<fs::path> path;
  if (override_path) {
    path = override_path();
  } else if (auto own = executable_path()) {
    path = std::move(*own);
  }
  if (!path || !path->has_parent_path()) return std::nullopt;
  return path->parent_path();
}

// How long a stop lets the last of the host's output reach host.log. A helper that escaped
// the host's group could hold the output open for ever; the copy then goes on alone.
constexpr std::chrono::milliseconds kOutputDrainWait{1000};

void stop_locked(PrintHostState& state) {
  state.stop_requested = true;
  state.changed.notify_all();
  if (!state.child) return;
  ChildProcess child = std::move(*state.child);
  state.child.reset();
  child.kill();
  child.close_input();
  (void)child.wait();
  // The program may end right after the stop: what the host wrote last belongs in host.log.
  (void)std::exchange(state.child_output, {}).wait(kOutputDrainWait);
  log_host_line("print host stopped");
}

// What a start hands to its supervisor, or the line that says why nothing starts.
struct Launch {
  fs::path host_path;
  std::string launch_text;
};

Result<Launch> prepare_launch(const Url& server_url, std::string_view registration_json,
                              std::string_view shell_version) {
  const auto folder = shell_folder();
  if (!folder) return fail("cannot resolve the shell's own path; no print host");
  fs::path host_path = *folder / kHostFileName;
  std::error_code error;
  if (!fs::exists(fs::status(host_path, error))) {
    return fail(utf8_repaired(host_path.native()) + " not found beside the shell; no print host");
  }
  auto launch_text =
      host_launch_config(server_url, registration_json, shell_version, current_process_id());
  if (!launch_text) return std::unexpected(launch_text.error());
  return Launch{std::move(host_path), std::move(*launch_text)};
}

// `pause`: start only while nobody has stopped or started a print host since that pause.
// The stop, the check and the new generation share one locked section, so that no other
// start can slip in between and have its child overwritten unseen.
void start(const Url& server_url, std::string_view registration_json,
           std::string_view shell_version, const PrintHostPause* pause) {
  // The checks look only at files and the record text, never at the state.
  auto launch = prepare_launch(server_url, registration_json, shell_version);

  PrintHostState& state = print_host_state();
  uint64_t generation = 0;
  SupervisorTimings timings;
  {
    std::lock_guard lock(state.mutex);
    if (pause && (state.stops != pause->stops || state.generation != pause->generation)) return;
    stop_locked(state);  // even a refused start ends the print host that ran
    if (launch) {
      generation = ++state.generation;
      state.stop_requested = false;
      state.last_launch =
          LaunchParameters{server_url, std::string(registration_json), std::string(shell_version)};
      timings = state.timings;
    }
  }
  if (!launch) {
    log_host_line(launch.error().message);
    return;
  }
  state.changed.notify_all();

  // Nothing will run this start's print host; the state stays as an accepted start left it,
  // and the next start or stop goes on from there.
  if (auto launched = launch_supervisor(std::move(launch->host_path),
                                        std::move(launch->launch_text), generation, timings);
      !launched) {
    log_host_line("could not start the print host: " + launched.error().message);
  }
}

}  // namespace

void reset_print_host_for_tests() {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  stop_locked(state);
  // The generation goes on counting, so that a supervisor still on its way out stays
  // superseded.
  state.last_launch.reset();
  state.stops = 0;
}

void start_print_host(const Url& server_url, std::string_view registration_json,
                      std::string_view shell_version) {
  start(server_url, registration_json, shell_version, nullptr);
}

void stop_print_host() {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  ++state.stops;
  stop_locked(state);
}

bool print_host_running() {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  if (state.stop_requested || !state.child) return false;
  const auto ended = state.child->ended();
  return ended && !*ended;
}

std::optional<LaunchParameters> recorded_launch_parameters() {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  return state.last_launch;
}

bool print_host_stop_requested() {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  return state.stop_requested;
}

PrintHostPause pause_print_host() {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  PrintHostPause pause{.was_wanted = !state.stop_requested,
                       .stops = ++state.stops,
                       .generation = state.generation};
  stop_locked(state);
  return pause;
}

void resume_print_host(const PrintHostPause& pause) {
  if (!pause.was_wanted) return;
  if (auto launch = recorded_launch_parameters()) {
    start(launch->server_url, launch->registration_json, launch->shell_version, &pause);
  }
}

}  // namespace orvane
