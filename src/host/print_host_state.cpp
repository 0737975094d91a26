/*
 * Keeps one process-wide PrintHostState and lets tests set its timings and executable-path hook
 * under its mutex.
 */
#include "host/print_host_state.h"

#include "host/print_host_testing.h"

namespace orvane {

PrintHostState& print_host_state() {
  // Allocated once and never deleted, so it is still there while static destructors run at exit.
  static PrintHostState* const state = new PrintHostState;
  return *state;
}

void set_print_host_timings_for_tests(const SupervisorTimings& timings) {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  state.timings = timings;
}

void set_executable_path_for_tests(
    std::function<std::optional<std::filesystem::path>()> executable_path) {
  PrintHostState& state = print_host_state();
  std::lock_guard lock(state.mutex);
  state.executable_path = std::move(executable_path);
}

}  // namespace orvane
