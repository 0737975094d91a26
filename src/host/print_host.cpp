#include "host/print_host.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/utf8_repair.h"
#include "host/host_log_line.h"
#include "host/launch_config.h"
#include "host/print_host_state.h"
#include "host/supervisor.h"
#include "platform/executable.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHostFileName = "orvane-host";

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

Result<Launch> prepare_launch(const std::optional<fs::path>& folder, const Url& server_url,
                              std::string_view registration_json,
                              std::string_view shell_version) {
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

}  // namespace

PrintHost::PrintHost(SupervisorTimings timings, ExecutablePath executable_path)
    : state_(std::make_shared<PrintHostState>()),
      timings_(timings),
      executable_path_(std::move(executable_path)) {}

PrintHost::~PrintHost() {
  std::lock_guard lock(state_->mutex);
  stop_locked(*state_);
}

std::optional<fs::path> PrintHost::shell_folder() const {
  // The log line has no room for the system's reason.
  std::optional<fs::path> path;
  if (executable_path_) {
    path = executable_path_();
  } else if (auto own = executable_path()) {
    path = std::move(*own);
  }
  if (!path || !path->has_parent_path()) return std::nullopt;
  return path->parent_path();
}

// `pause`: start only while nobody has stopped or started a print host since that pause.
// The stop, the check and the new generation share one locked section, so that no other
// start can slip in between and have its child overwritten unseen.
void PrintHost::start(const Url& server_url, std::string_view registration_json,
                      std::string_view shell_version, const PrintHostPause* pause) {
  // The checks look only at files and the record text, never at the state.
  auto launch = prepare_launch(shell_folder(), server_url, registration_json, shell_version);

  PrintHostState& state = *state_;
  uint64_t generation = 0;
  {
    std::lock_guard lock(state.mutex);
    if (pause && (state.stops != pause->stops || state.generation != pause->generation)) return;
    stop_locked(state);  // even a refused start ends the print host that ran
    if (launch) {
      generation = ++state.generation;
      state.stop_requested = false;
      state.last_launch =
          LaunchParameters{server_url, std::string(registration_json), std::string(shell_version)};
    }
  }
  if (!launch) {
    log_host_line(launch.error().message);
    return;
  }
  state.changed.notify_all();

  // Nothing will run this start's print host; the state stays as an accepted start left it,
  // and the next start or stop goes on from there.
  if (auto launched = launch_supervisor(state_, std::move(launch->host_path),
                                        std::move(launch->launch_text), generation, timings_);
      !launched) {
    log_host_line("could not start the print host: " + launched.error().message);
  }
}

void PrintHost::start(const Url& server_url, std::string_view registration_json,
                      std::string_view shell_version) {
  start(server_url, registration_json, shell_version, nullptr);
}

void PrintHost::stop() {
  std::lock_guard lock(state_->mutex);
  ++state_->stops;
  stop_locked(*state_);
}

bool PrintHost::running() const {
  std::lock_guard lock(state_->mutex);
  if (state_->stop_requested || !state_->child) return false;
  const auto ended = state_->child->ended();
  return ended && !*ended;
}

std::optional<LaunchParameters> PrintHost::recorded_launch_parameters() const {
  std::lock_guard lock(state_->mutex);
  return state_->last_launch;
}

bool PrintHost::stop_requested() const {
  std::lock_guard lock(state_->mutex);
  return state_->stop_requested;
}

PrintHostPause PrintHost::pause() {
  std::lock_guard lock(state_->mutex);
  PrintHostPause pause{.was_wanted = !state_->stop_requested,
                       .stops = ++state_->stops,
                       .generation = state_->generation};
  stop_locked(*state_);
  return pause;
}

void PrintHost::resume(const PrintHostPause& pause) {
  if (!pause.was_wanted) return;
  if (auto launch = recorded_launch_parameters()) {
    start(launch->server_url, launch->registration_json, launch->shell_version, &pause);
  }
}

std::size_t PrintHost::supervisors_alive() const { return state_->supervisors_alive.load(); }

}  // namespace orvane
