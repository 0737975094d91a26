#pragma once
// The thread that runs, watches and restarts one start of the print host.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"
#include "host/supervisor_timings.h"

namespace orvane {

struct PrintHostState;

// The body of a supervisor thread: runs the print host at `host_path` in cycles, hands it
// `launch_text` and a line feed, and ends when `generation` is no longer current, a stop was
// asked, or the exit-code policy gives up.
void supervise_print_host(PrintHostState& state, const std::filesystem::path& host_path,
                          const std::string& launch_text, uint64_t generation,
                          const SupervisorTimings& timings);

// Starts supervise_print_host on its own thread (2 MiB stack, never joined), which keeps
// `state` for as long as it runs.
Status launch_supervisor(std::shared_ptr<PrintHostState> state, std::filesystem::path host_path,
                         std::string launch_text, uint64_t generation, SupervisorTimings timings);

}  // namespace orvane
