#pragma once
// Starting, stopping and querying the local print host program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvane {

// The arguments of the last start that passed its checks.
struct LaunchParameters {
  Url server_url;
  std::string registration_json;
  std::string shell_version;
};

// Stops a running print host, then starts a new supervisor for `server_url` and the pairing
// record `registration_json` (one JSON object). Every outcome shows only in debug.log.
void start_print_host(const Url& server_url, std::string_view registration_json,
                      std::string_view shell_version);

// Ends the recorded print host and waits for its end without a time limit; keeps the
// supervisor from starting it again.
void stop_print_host();

// True while no stop was asked and the recorded print host has not ended.
bool print_host_running();

std::optional<LaunchParameters> recorded_launch_parameters();

// True when a stop was asked and no start has been accepted since (also before any start).
bool print_host_stop_requested();

// An update install stops the print host and, when the install fails, brings it back, but
// only a print host that was wanted before the install stopped it and that nobody has
// stopped since (a terminal unpaired meanwhile must not get its discarded pairing back).
// A print host that somebody started meanwhile is theirs: the resume leaves it running.
struct PrintHostPause {
  bool was_wanted = false;
  uint64_t stops = 0;
  uint64_t generation = 0;
};
PrintHostPause pause_print_host();
void resume_print_host(const PrintHostPause& pause);

}  // namespace orvane
