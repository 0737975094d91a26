#pragma once
// The print host's supervision: starts, stops and queries the local print host program. The
// application owns one, registered as a facility; tests build their own with their own
// timings and executable path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "host/supervisor_timings.h"
#include "shell/facility.h"

namespace orvane {

namespace shell {
class AppHandle;
}

struct PrintHostState;

// The arguments of the last start that passed its checks.
struct LaunchParameters {
  Url server_url;
  std::string registration_json;
  std::string shell_version;
};

// An update install stops the print host and, when the install fails, brings it back, but
// only a print host that was wanted before the install stopped it and that nobody has
// stopped since (a terminal unpaired meanwhile must not get its discarded pairing back).
// A print host that somebody started meanwhile is theirs: the resume leaves it running.
struct PrintHostPause {
  bool was_wanted = false;
  uint64_t stops = 0;
  uint64_t generation = 0;
};

class PrintHost : public shell::Facility {
 public:
  // The running executable's path, from which the print host's folder is taken.
  using ExecutablePath = std::function<std::optional<std::filesystem::path>()>;

  // An empty `executable_path` takes the running program's own.
  explicit PrintHost(SupervisorTimings timings = {}, ExecutablePath executable_path = {});
  // Stops the print host; a supervisor still on its way out keeps the record it shares.
  ~PrintHost() override;
  PrintHost(const PrintHost&) = delete;
  PrintHost& operator=(const PrintHost&) = delete;

  std::string_view name() const override { return "print-host"; }

  // Stops a running print host, then starts a new supervisor for `server_url` and the
  // pairing record `registration_json` (one JSON object). Every outcome shows only in
  // debug.log.
  void start(const Url& server_url, std::string_view registration_json,
             std::string_view shell_version);

  // Ends the recorded print host and waits for its end without a time limit; keeps the
  // supervisor from starting it again.
  void stop();

  // True while no stop was asked and the recorded print host has not ended.
  bool running() const;

  std::optional<LaunchParameters> recorded_launch_parameters() const;

  // True when a stop was asked and no start has been accepted since (also before any start).
  bool stop_requested() const;

  PrintHostPause pause();
  void resume(const PrintHostPause& pause);

  // What each start hands to its supervisor.
  const SupervisorTimings& timings() const { return timings_; }

  // The number of this print host's supervisor threads that have started and not yet ended.
  std::size_t supervisors_alive() const;

 private:
  void start(const Url& server_url, std::string_view registration_json,
             std::string_view shell_version, const PrintHostPause* pause);
  std::optional<std::filesystem::path> shell_folder() const;

  // Shared with the supervisor threads, which may outlive this object.
  std::shared_ptr<PrintHostState> state_;
  const SupervisorTimings timings_;
  const ExecutablePath executable_path_;
};

// The application's print host; null when none is registered.
std::shared_ptr<PrintHost> print_host(const shell::AppHandle& app);

}  // namespace orvane
