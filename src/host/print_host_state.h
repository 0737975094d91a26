#pragma once
// The process-wide record of the print host, shared by its control and its supervisors.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "host/print_host.h"
#include "host/supervisor_timings.h"
#include "platform/process.h"

namespace orvane {

struct PrintHostState {
  std::mutex mutex;
  // Signalled whenever `generation` or `stop_requested` changes, so that a supervisor's
  // sleep ends as soon as it is no longer wanted.
  std::condition_variable changed;

  std::optional<ChildProcess> child;
  // The copy of the recorded child's output into host.log; a stop lets it finish.
  OutputDrain child_output;
  std::optional<LaunchParameters> last_launch;
  uint64_t generation = 0;
  bool stop_requested = true;
  // Counts the stops that callers asked for (not those a start makes on its own), so that an
  // update install can tell whether someone stopped the print host while it had it paused.
  uint64_t stops = 0;

  // Replaced only by tests.
  SupervisorTimings timings;
  std::function<std::optional<std::filesystem::path>()> executable_path;
};

// Created on first use and never destroyed, so that supervisor threads may still use it
// while the process ends.
PrintHostState& print_host_state();

}  // namespace orvane
