#pragma once
// The record of one print host, shared by its control and its supervisors.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "host/print_host.h"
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

  // Supervisor threads that have started and not yet ended.
  std::atomic<std::size_t> supervisors_alive{0};
};

}  // namespace orvane
