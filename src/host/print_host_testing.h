#pragma once
// Test hooks of the print host supervision.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "host/supervisor_timings.h"

namespace orvane {

void set_print_host_timings_for_tests(const SupervisorTimings& timings);

// Replaces the running executable's path from which the print host's folder is taken; an
// empty function restores the real one.
void set_executable_path_for_tests(
    std::function<std::optional<std::filesystem::path>()> executable_path);

// Brings the record back to what a fresh process holds: no print host (one that runs is
// stopped), no launch recorded, a stop requested and no stops counted. The timings and the
// path stay as the hooks above set them. Test programs that run many cases in one process
// start each from here.
void reset_print_host_for_tests();

// The number of supervisor threads that have been started and not yet ended.
std::size_t print_host_supervisors_alive();

}  // namespace orvane
