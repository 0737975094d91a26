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

// The number of supervisor threads that have been started and not yet ended.
std::size_t print_host_supervisors_alive();

}  // namespace orvane
